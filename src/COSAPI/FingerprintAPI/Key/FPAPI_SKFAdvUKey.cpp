/*
 * Builds the vendor-class USB SKF key whose workers ask the key for each state reply.
 */
#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFAdvUKey.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"

FPAPI_SKFAdvUKey::FPAPI_SKFAdvUKey(BaseAPIEx_WBFKey *transport)
	: SKFKeyWorkerVariant<FPAPI_SKFUKey>(transport, false)
{
}

FPAPI_SKFAdvUKey::~FPAPI_SKFAdvUKey() = default;
