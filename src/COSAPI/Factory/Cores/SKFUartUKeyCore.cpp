/*
 * Built on a BaseAPIEx_WBFKey adapter with cascade communication switched on, it hands out
 * FPAPI_SKFUartUKey, DevAPI_SKFUartUKey and SKFAPI_SKFUartUKey through makeAPI.
 */
#include "COSAPI/Factory/Cores/SKFUartUKeyCore.h"

#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFUartUKey.h"
#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_SKFUartUKey.h"
#include "COSAPI/SKF/SKFAPI_SKFUartUKey.h"

SKFUartUKeyCore::SKFUartUKeyCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

SKFUartUKeyCore::~SKFUartUKeyCore() = default;

CommonCore *SKFUartUKeyCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new SKFUartUKeyCore(costype);
}

COSRet SKFUartUKeyCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	// The adapter is held by its concrete type so the cascade flag can be set before the pointer
	// is stored in out. A null out returns earlier, so no adapter is allocated in that case.
	auto *adapter = new BaseAPIEx_WBFKey();
	adapter->set_cascade_communicate(true);
	*out = adapter;
	return COS_OK;
}

COSRet SKFUartUKeyCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, FPAPI_SKFUartUKey>(out);
}

COSRet SKFUartUKeyCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, DevAPI_SKFUartUKey>(out);
}

COSRet SKFUartUKeyCore::getSKFAPI(SKFAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, SKFAPI_SKFUartUKey>(out);
}
