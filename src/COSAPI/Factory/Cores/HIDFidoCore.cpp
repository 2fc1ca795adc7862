/*
 * Hands out a BaseAPIEx_HIDKey adapter and a DevAPI_HIDFido built for it through makeAPI; nothing
 * else is overridden.
 */
#include "COSAPI/Factory/Cores/HIDFidoCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/DeviceAPI/DevAPI_HIDFido.h"

HIDFidoCore::HIDFidoCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

HIDFidoCore::~HIDFidoCore() = default;

CommonCore *HIDFidoCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new HIDFidoCore(costype);
}

COSRet HIDFidoCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out fails with COS_ARGUMENTBAD and allocates nothing.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_HIDKey();
	return COS_OK;
}

COSRet HIDFidoCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_HIDKey, DevAPI_HIDFido>(out);
}
