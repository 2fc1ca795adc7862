/* SKF-style fingerprint keys on the serial module transport, on the
 * transport's current channel parameter. */
#ifndef COSAPI_FINGERPRINTAPI_KEY_FPAPI_SKFSERIAL_H
#define COSAPI_FINGERPRINTAPI_KEY_FPAPI_SKFSERIAL_H

#include "COSAPI/FingerprintAPI/Key/SKFKeyFPBody.h"

class BaseAPIEx_SerialFPModule;

class FPAPI_SKFSerial : public SKFKeyFPBody
{
public:
	explicit FPAPI_SKFSerial(BaseAPIEx_SerialFPModule *transport);
	~FPAPI_SKFSerial() override;

protected:
	BaseAPIEx_SerialFPModule *m_baseAPI;
};

#endif
