/* SKF-style fingerprint keys on the vendor-class USB transport. */
#ifndef COSAPI_FINGERPRINTAPI_KEY_FPAPI_SKFUKEY_H
#define COSAPI_FINGERPRINTAPI_KEY_FPAPI_SKFUKEY_H

#include "COSAPI/FingerprintAPI/Key/SKFKeyFPBody.h"

class BaseAPIEx_WBFKey;

class FPAPI_SKFUKey : public SKFKeyFPBody
{
public:
	explicit FPAPI_SKFUKey(BaseAPIEx_WBFKey *transport);
	~FPAPI_SKFUKey() override;

protected:
	BaseAPIEx_WBFKey *m_baseAPI;
};

#endif
