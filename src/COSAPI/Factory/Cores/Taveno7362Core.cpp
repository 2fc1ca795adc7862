/*
 * Every getter works over BaseAPIEx_7362Taveno: getUserBaseAPI creates one directly, and the
 * device, test and SKF getters ask makeAPI for their Taveno classes over that adapter type with
 * nothing beyond out.
 */
#include "COSAPI/Factory/Cores/Taveno7362Core.h"

#include "COSAPI/CommandChannel/BaseAPIEx_7362Taveno.h"
#include "COSAPI/SKF/SKFAPI_7362Taveno.h"
#include "COSAPI/Taveno/DevAPI_7362Taveno.h"
#include "COSAPI/Taveno/TestAPI_7362Taveno.h"

Taveno7362Core::Taveno7362Core(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

Taveno7362Core::~Taveno7362Core() = default;

// CoreArgs is ignored; the Core carries only its COS type.
CommonCore *Taveno7362Core::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new Taveno7362Core(costype);
}

COSRet Taveno7362Core::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out returns COS_ARGUMENTBAD and allocates nothing.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_7362Taveno();
	return COS_OK;
}

COSRet Taveno7362Core::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_7362Taveno, DevAPI_7362Taveno>(out);
}

COSRet Taveno7362Core::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_7362Taveno, TestAPI_7362Taveno>(out);
}

COSRet Taveno7362Core::getSKFAPI(SKFAPI **out)
{
	return makeAPI<BaseAPIEx_7362Taveno, SKFAPI_7362Taveno>(out);
}
