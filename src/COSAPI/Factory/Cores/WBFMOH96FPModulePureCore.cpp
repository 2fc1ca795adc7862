/*
 * Builds the plain-channel core for the 96 family, offering only device and self-test APIs. The
 * row's write sleep is stored at construction and given to the adapter made by getUserBaseAPI.
 */
#include "COSAPI/Factory/Cores/WBFMOH96FPModulePureCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOH96FPModulePure.h"
#include "COSAPI/DeviceAPI/TestAPI_WBFFPModule.h"

WBFMOH96FPModulePureCore::WBFMOH96FPModulePureCore(_COSAPI_COSTYPE costype, uint64_t writeSleepMs)
	: CommonCore(costype), writeSleepMs_(writeSleepMs)
{
}

WBFMOH96FPModulePureCore::~WBFMOH96FPModulePureCore() = default;

// Takes only the write sleep from the catalogue row.
CommonCore *WBFMOH96FPModulePureCore::make(_COSAPI_COSTYPE costype, const CoreArgs &args)
{
	return new WBFMOH96FPModulePureCore(costype, args.writeSleepMs);
}

COSRet WBFMOH96FPModulePureCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out returns COS_ARGUMENTBAD with nothing allocated.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_WBFKey(writeSleepMs_);
	return COS_OK;
}

COSRet WBFMOH96FPModulePureCore::getDevAPI(DevAPI **out)
{
	// The pure device API gets no COS type, unlike the non-pure 96 core.
	return makeAPI<BaseAPIEx_WBFKey, DevAPI_WBFMOH96FPModulePure>(out);
}

COSRet WBFMOH96FPModulePureCore::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, TestAPI_WBFFPModule>(out);
}
