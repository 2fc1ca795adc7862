/*
 * Provides the default BaseAPIEx_HIDKey adapter and DevAPI_HIDLegacyKey through makeAPI; no
 * fingerprint, auth or disk getter is overridden, so those come from CommonCore.
 */
#include "COSAPI/Factory/Cores/HIDLegacyKeyCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/DeviceAPI/Key/DevAPI_HIDLegacyKey.h"

HIDLegacyKeyCore::HIDLegacyKeyCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

HIDLegacyKeyCore::~HIDLegacyKeyCore() = default;

CommonCore *HIDLegacyKeyCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new HIDLegacyKeyCore(costype);
}

COSRet HIDLegacyKeyCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out fails with COS_ARGUMENTBAD.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_HIDKey();
	return COS_OK;
}

COSRet HIDLegacyKeyCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_HIDKey, DevAPI_HIDLegacyKey>(out);
}
