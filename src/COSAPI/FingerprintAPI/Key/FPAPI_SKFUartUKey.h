/* SKF-style fingerprint keys behind a UART on the vendor-class USB
 * transport in cascade mode, with their own APDU encoder; a failed state
 * query is tried again. */
#ifndef COSAPI_FINGERPRINTAPI_KEY_FPAPI_SKFUARTUKEY_H
#define COSAPI_FINGERPRINTAPI_KEY_FPAPI_SKFUARTUKEY_H

#include "COSAPI/FingerprintAPI/Key/SKFKeyFPBody.h"

class BaseAPIEx_WBFKey;

class FPAPI_SKFUartUKey : public SKFKeyFPBody
{
public:
	explicit FPAPI_SKFUartUKey(BaseAPIEx_WBFKey *transport);
	~FPAPI_SKFUartUKey() override;

protected:
	BaseAPIEx_WBFKey *m_baseAPI;
};

#endif
