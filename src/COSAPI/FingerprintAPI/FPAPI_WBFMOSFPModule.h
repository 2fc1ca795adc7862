/* Vendor-class USB sensor-only module: sensor images of kinds 0 to 2, calibration and abort. */
#ifndef COSAPI_FINGERPRINTAPI_FPAPI_WBFMOSFPMODULE_H
#define COSAPI_FINGERPRINTAPI_FPAPI_WBFMOSFPMODULE_H

#include "COSAPI/FingerprintAPI/FPAPI_ImageModule.h"

class BaseAPIEx_WBFKey;

class FPAPI_WBFMOSFPModule : public FPAPI_ImageModule
{
public:
	explicit FPAPI_WBFMOSFPModule(BaseAPIEx_WBFKey *transport);
	~FPAPI_WBFMOSFPModule() override;

};

#endif
