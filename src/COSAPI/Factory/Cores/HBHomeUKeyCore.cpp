/*
 * Returns a new BaseAPIEx_HIDKey as the user base API and builds DevAPI_HIDKey and FPAPI_Key
 * through makeAPI for that adapter type; no auth, disk or test getter is overridden.
 */
#include "COSAPI/Factory/Cores/HBHomeUKeyCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/DeviceAPI/Key/DevAPI_HIDKey.h"
#include "COSAPI/FingerprintAPI/Key/FPAPI_Key.h"

HBHomeUKeyCore::HBHomeUKeyCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

HBHomeUKeyCore::~HBHomeUKeyCore() = default;

// CoreArgs are ignored; only costype reaches CommonCore.
CommonCore *HBHomeUKeyCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new HBHomeUKeyCore(costype);
}

COSRet HBHomeUKeyCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out fails with COS_ARGUMENTBAD.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_HIDKey();
	return COS_OK;
}

COSRet HBHomeUKeyCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_HIDKey, DevAPI_HIDKey>(out);
}

COSRet HBHomeUKeyCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_HIDKey, FPAPI_Key>(out);
}
