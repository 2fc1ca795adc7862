/*
 * Built on the BaseAPIEx_SPIKey adapter, it hands out only DevAPI_SKFSPIKey and SKFAPI_SKFSPIKey
 * through makeAPI. It has no fingerprint getter.
 */
#include "COSAPI/Factory/Cores/SKFSPIKeyCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SPIKey.h"
#include "COSAPI/DeviceAPI/DevAPI_SKFSPIKey.h"
#include "COSAPI/SKF/SKFAPI_SKFSPIKey.h"

namespace {

// This value is passed to the constructor of each BaseAPIEx_SPIKey this core creates. It is fixed
// at 200 here and is not taken from CoreArgs.
constexpr uint64_t kPostReadSleepMs = 200;

} /* namespace */

SKFSPIKeyCore::SKFSPIKeyCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

SKFSPIKeyCore::~SKFSPIKeyCore() = default;

CommonCore *SKFSPIKeyCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new SKFSPIKeyCore(costype);
}

COSRet SKFSPIKeyCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_SPIKey(kPostReadSleepMs);
	return COS_OK;
}

COSRet SKFSPIKeyCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_SPIKey, DevAPI_SKFSPIKey>(out);
}

COSRet SKFSPIKeyCore::getSKFAPI(SKFAPI **out)
{
	return makeAPI<BaseAPIEx_SPIKey, SKFAPI_SKFSPIKey>(out);
}
