/* SKF-style fingerprint keys on the HID key transport (reports with the
 * command byte D0); finger lists hand data records the user id. */
#ifndef COSAPI_FINGERPRINTAPI_KEY_FPAPI_SKFKEY_H
#define COSAPI_FINGERPRINTAPI_KEY_FPAPI_SKFKEY_H

#include "COSAPI/FingerprintAPI/Key/SKFKeyFPBody.h"

class BaseAPIEx_HIDKey;

class FPAPI_SKFKey : public SKFKeyFPBody
{
public:
	explicit FPAPI_SKFKey(BaseAPIEx_HIDKey *transport);
	~FPAPI_SKFKey() override;

protected:
	BaseAPIEx_HIDKey *m_baseAPI;
};

#endif
