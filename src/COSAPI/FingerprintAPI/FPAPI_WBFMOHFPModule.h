/* Vendor-class USB match-on-host module: sensor images, calibration, abort and sensor parameters. */
#ifndef COSAPI_FINGERPRINTAPI_FPAPI_WBFMOHFPMODULE_H
#define COSAPI_FINGERPRINTAPI_FPAPI_WBFMOHFPMODULE_H

#include "COSAPI/FingerprintAPI/FPAPI_ImageModule.h"

class BaseAPIEx_WBFKey;

class FPAPI_WBFMOHFPModule : public FPAPI_ImageModule
{
public:
	explicit FPAPI_WBFMOHFPModule(BaseAPIEx_WBFKey *transport, unsigned char variant = 0);
	~FPAPI_WBFMOHFPModule() override;

	/* One frame of the module's frame command carrying value. */
	COSRet captureFrame(void *handle, void *context, unsigned char value, unsigned char *buffer,
			    size_t *length);
};

#endif
