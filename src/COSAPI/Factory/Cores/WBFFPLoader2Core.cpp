/*
 * Carries one row setting, writeSleepMs_, from CoreArgs into the Core at make time and into each
 * BaseAPIEx_WBFKey that getUserBaseAPI builds; getDevAPI calls makeAPI with only out.
 */
#include "COSAPI/Factory/Cores/WBFFPLoader2Core.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFFPLoader2.h"

WBFFPLoader2Core::WBFFPLoader2Core(_COSAPI_COSTYPE costype, uint64_t writeSleepMs)
	: CommonCore(costype), writeSleepMs_(writeSleepMs)
{
}

WBFFPLoader2Core::~WBFFPLoader2Core() = default;

CommonCore *WBFFPLoader2Core::make(_COSAPI_COSTYPE costype, const CoreArgs &args)
{
	// The value is copied as given, so a zero in the row reaches the adapter unchanged.
	return new WBFFPLoader2Core(costype, args.writeSleepMs);
}

COSRet WBFFPLoader2Core::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_WBFKey(writeSleepMs_);
	return COS_OK;
}

COSRet WBFFPLoader2Core::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, DevAPI_WBFFPLoader2>(out);
}
