/*
 * Gives a card reader API, ReaderAPI_HIDMultiCard, alongside DevAPI_HIDMultiCard, both made
 * through makeAPI for the default BaseAPIEx_HIDKey adapter; it is the only core here that
 * overrides getReaderAPI.
 */
#include "COSAPI/Factory/Cores/HIDMultiCardCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/DeviceAPI/DevAPI_HIDMultiCard.h"
#include "COSAPI/DeviceAPI/ReaderAPI_HIDMultiCard.h"

HIDMultiCardCore::HIDMultiCardCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

HIDMultiCardCore::~HIDMultiCardCore() = default;

CommonCore *HIDMultiCardCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new HIDMultiCardCore(costype);
}

COSRet HIDMultiCardCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out fails with COS_ARGUMENTBAD.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_HIDKey();
	return COS_OK;
}

COSRet HIDMultiCardCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_HIDKey, DevAPI_HIDMultiCard>(out);
}

COSRet HIDMultiCardCore::getReaderAPI(ReaderAPI **out)
{
	return makeAPI<BaseAPIEx_HIDKey, ReaderAPI_HIDMultiCard>(out);
}
