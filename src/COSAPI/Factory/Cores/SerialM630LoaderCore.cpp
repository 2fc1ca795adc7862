/*
 * Serves the M630 boot loader: getUserBaseAPI hands out a new BaseAPIEx_SerialRWB, and getDevAPI
 * asks makeAPI for DevAPI_SerialM630Loader over that same adapter type, with nothing passed beyond
 * out.
 */
#include "COSAPI/Factory/Cores/SerialM630LoaderCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialRWB.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialM630Loader.h"

SerialM630LoaderCore::SerialM630LoaderCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

SerialM630LoaderCore::~SerialM630LoaderCore() = default;

// CoreArgs is unnamed and ignored, so every catalogue row that uses this maker gets an identical
// Core.
CommonCore *SerialM630LoaderCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new SerialM630LoaderCore(costype);
}

COSRet SerialM630LoaderCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_SerialRWB();
	return COS_OK;
}

COSRet SerialM630LoaderCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_SerialRWB, DevAPI_SerialM630Loader>(out);
}
