/* SKF-style UART keys whose workers read the state replies the key sends
 * on its own. */
#ifndef COSAPI_FINGERPRINTAPI_KEY_FPAPI_SKFADVUARTUKEY_H
#define COSAPI_FINGERPRINTAPI_KEY_FPAPI_SKFADVUARTUKEY_H

#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFUartUKey.h"
#include "COSAPI/FingerprintAPI/Key/SKFKeyWorkerVariant.h"

class BaseAPIEx_WBFKey;

class FPAPI_SKFAdvUartUKey : public SKFKeyWorkerVariant<FPAPI_SKFUartUKey>
{
public:
	explicit FPAPI_SKFAdvUartUKey(BaseAPIEx_WBFKey *transport);
	~FPAPI_SKFAdvUartUKey() override;
};

#endif
