/*
 * Serves the key device API DevAPI_HIDKey over a HID key adapter, with no fingerprint getter.
 */
#include "COSAPI/Factory/Cores/HIDKeyboardCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/DeviceAPI/Key/DevAPI_HIDKey.h"

HIDKeyboardCore::HIDKeyboardCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

HIDKeyboardCore::~HIDKeyboardCore() = default;

CommonCore *HIDKeyboardCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new HIDKeyboardCore(costype);
}

// Constructs the adapter with 0, where every other HID core here uses the default constructor;
// getDevAPI names only the adapter type to makeAPI.
COSRet HIDKeyboardCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_HIDKey(0);
	return COS_OK;
}

COSRet HIDKeyboardCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_HIDKey, DevAPI_HIDKey>(out);
}
