/* Serial match-on-host module without a host matcher of its own: sensor images, calibration, abort and sensor parameters. */
#ifndef COSAPI_FINGERPRINTAPI_FPAPI_SERIALMOHFPMODULE_H
#define COSAPI_FINGERPRINTAPI_FPAPI_SERIALMOHFPMODULE_H

#include "COSAPI/FingerprintAPI/FPAPI_ImageModule.h"

class BaseAPIEx_SerialFPModule;

class FPAPI_SerialMOHFPModule : public FPAPI_ImageModule
{
public:
	explicit FPAPI_SerialMOHFPModule(BaseAPIEx_SerialFPModule *transport, unsigned char variant = 0);
	~FPAPI_SerialMOHFPModule() override;

	/* One frame of the module's frame command carrying value. */
	COSRet captureFrame(void *handle, void *context, unsigned char value, unsigned char *buffer,
			    size_t *length);
};

#endif
