/* SKF-style serial keys whose enrolment and verification states are
 * polled on worker threads. */
#ifndef COSAPI_FINGERPRINTAPI_KEY_FPAPI_SKFADVSERIAL_H
#define COSAPI_FINGERPRINTAPI_KEY_FPAPI_SKFADVSERIAL_H

#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFSerial.h"
#include "COSAPI/FingerprintAPI/Key/SKFKeyWorkerVariant.h"

class BaseAPIEx_SerialFPModule;

class FPAPI_SKFAdvSerial : public SKFKeyWorkerVariant<FPAPI_SKFSerial>
{
public:
	explicit FPAPI_SKFAdvSerial(BaseAPIEx_SerialFPModule *transport);
	~FPAPI_SKFAdvSerial() override;
};

#endif
