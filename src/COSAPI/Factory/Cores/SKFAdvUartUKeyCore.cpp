/*
 * Built on a BaseAPIEx_WBFKey adapter with cascade communication enabled, it hands out the UART
 * variants of the fingerprint, device and SKF APIs through makeAPI on that adapter type.
 */
#include "COSAPI/Factory/Cores/SKFAdvUartUKeyCore.h"

#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFAdvUartUKey.h"
#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_SKFUartUKey.h"
#include "COSAPI/SKF/SKFAPI_SKFUartUKey.h"

SKFAdvUartUKeyCore::SKFAdvUartUKeyCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

SKFAdvUartUKeyCore::~SKFAdvUartUKeyCore() = default;

CommonCore *SKFAdvUartUKeyCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new SKFAdvUartUKeyCore(costype);
}

COSRet SKFAdvUartUKeyCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	// The adapter is held by its concrete type so the cascade flag can be set before the pointer
	// is stored in out. This setting is what separates this adapter from SKFAdvUKeyCore's.
	auto *adapter = new BaseAPIEx_WBFKey();
	adapter->set_cascade_communicate(true);
	*out = adapter;
	return COS_OK;
}

COSRet SKFAdvUartUKeyCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, FPAPI_SKFAdvUartUKey>(out);
}

COSRet SKFAdvUartUKeyCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, DevAPI_SKFUartUKey>(out);
}

COSRet SKFAdvUartUKeyCore::getSKFAPI(SKFAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, SKFAPI_SKFUartUKey>(out);
}
