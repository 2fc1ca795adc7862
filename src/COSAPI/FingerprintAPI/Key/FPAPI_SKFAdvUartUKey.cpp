/*
 * Builds the UART SKF key whose workers only read the state replies the key sends.
 */
#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFAdvUartUKey.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"

FPAPI_SKFAdvUartUKey::FPAPI_SKFAdvUartUKey(BaseAPIEx_WBFKey *transport)
	: SKFKeyWorkerVariant<FPAPI_SKFUartUKey>(transport, true)
{
}

FPAPI_SKFAdvUartUKey::~FPAPI_SKFAdvUartUKey() = default;
