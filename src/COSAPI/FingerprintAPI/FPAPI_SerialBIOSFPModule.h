/* Serial module whose fingers the machine's firmware enrols: sensor images of kinds 0 to 2, calibration (on the caller's context) and abort. */
#ifndef COSAPI_FINGERPRINTAPI_FPAPI_SERIALBIOSFPMODULE_H
#define COSAPI_FINGERPRINTAPI_FPAPI_SERIALBIOSFPMODULE_H

#include "COSAPI/FingerprintAPI/FPAPI_ImageModule.h"

class BaseAPIEx_SerialFPModule;

class FPAPI_SerialBIOSFPModule : public FPAPI_ImageModule
{
public:
	explicit FPAPI_SerialBIOSFPModule(BaseAPIEx_SerialFPModule *transport);
	~FPAPI_SerialBIOSFPModule() override;

};

#endif
