/* Vendor-class USB match-on-host module of the 160 family: sensor images, calibration, abort and sensor parameters. */
#ifndef COSAPI_FINGERPRINTAPI_FPAPI_WBFMOH160FPMODULE_H
#define COSAPI_FINGERPRINTAPI_FPAPI_WBFMOH160FPMODULE_H

#include "COSAPI/FingerprintAPI/FPAPI_ImageModule.h"

class BaseAPIEx_WBFKey;

class FPAPI_WBFMOH160FPModule : public FPAPI_ImageModule
{
public:
	explicit FPAPI_WBFMOH160FPModule(BaseAPIEx_WBFKey *transport);
	~FPAPI_WBFMOH160FPModule() override;

	/* One frame of the module's frame command carrying value. */
	COSRet captureFrame(void *handle, void *context, unsigned char value, unsigned char *buffer,
			    size_t *length);
};

#endif
