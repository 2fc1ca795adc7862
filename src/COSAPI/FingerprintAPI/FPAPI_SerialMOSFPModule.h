/* Serial sensor-only module: sensor images of kinds 0 to 2, calibration and abort. */
#ifndef COSAPI_FINGERPRINTAPI_FPAPI_SERIALMOSFPMODULE_H
#define COSAPI_FINGERPRINTAPI_FPAPI_SERIALMOSFPMODULE_H

#include "COSAPI/FingerprintAPI/FPAPI_ImageModule.h"

class BaseAPIEx_SerialFPModule;

class FPAPI_SerialMOSFPModule : public FPAPI_ImageModule
{
public:
	explicit FPAPI_SerialMOSFPModule(BaseAPIEx_SerialFPModule *transport);
	~FPAPI_SerialMOSFPModule() override;

};

#endif
