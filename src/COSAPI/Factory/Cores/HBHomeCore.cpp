/*
 * Hands out the default BaseAPIEx_HIDKey adapter with the generic DevAPI_HIDKey and FPAPI_Key,
 * both made through makeAPI; its code matches HBHomeUKeyCore's line for line.
 */
#include "COSAPI/Factory/Cores/HBHomeCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/DeviceAPI/Key/DevAPI_HIDKey.h"
#include "COSAPI/FingerprintAPI/Key/FPAPI_Key.h"

HBHomeCore::HBHomeCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

HBHomeCore::~HBHomeCore() = default;

// CoreArgs play no part; the new core is returned, not kept here.
CommonCore *HBHomeCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new HBHomeCore(costype);
}

COSRet HBHomeCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_HIDKey();
	return COS_OK;
}

COSRet HBHomeCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_HIDKey, DevAPI_HIDKey>(out);
}

COSRet HBHomeCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_HIDKey, FPAPI_Key>(out);
}
