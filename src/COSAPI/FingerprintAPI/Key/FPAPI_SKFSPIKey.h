/* SKF-style fingerprint keys on the SPI key transport. */
#ifndef COSAPI_FINGERPRINTAPI_KEY_FPAPI_SKFSPIKEY_H
#define COSAPI_FINGERPRINTAPI_KEY_FPAPI_SKFSPIKEY_H

#include "COSAPI/FingerprintAPI/Key/SKFKeyFPBody.h"

class BaseAPIEx_SPIKey;

class FPAPI_SKFSPIKey : public SKFKeyFPBody
{
public:
	explicit FPAPI_SKFSPIKey(BaseAPIEx_SPIKey *transport);
	~FPAPI_SKFSPIKey() override;

protected:
	BaseAPIEx_SPIKey *m_baseAPI;
};

#endif
