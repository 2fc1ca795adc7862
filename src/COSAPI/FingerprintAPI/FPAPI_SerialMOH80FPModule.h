/* The serial match-on-host module with the fixed 64 x 80 sensor: images
 * transposed and rescaled to 57 x 46 for sensor type 19, 16 enrolment
 * samples, and a decision-data file of its own (never shared with the G3
 * modules' "RO520" file). */
#ifndef COSAPI_FINGERPRINTAPI_FPAPI_SERIALMOH80FPMODULE_H
#define COSAPI_FINGERPRINTAPI_FPAPI_SERIALMOH80FPMODULE_H

#include "COSAPI/FingerprintAPI/FPAPI_MOHG3Module.h"

class BaseAPIEx_SerialFPModule;

class FPAPI_SerialMOH80FPModule : public FPAPI_MOHG3Module
{
public:
	explicit FPAPI_SerialMOH80FPModule(BaseAPIEx_SerialFPModule *transport);
	~FPAPI_SerialMOH80FPModule() override;
};

#endif
