/*
 * Builds the core for match-on-host modules of the 96 family, with device, fingerprint and
 * self-test APIs. Unlike the 160 family core, it keeps the row's write sleep and passes it to the
 * adapter made by getUserBaseAPI.
 */
#include "COSAPI/Factory/Cores/WBFMOH96FPModuleCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOH96FPModule.h"
#include "COSAPI/DeviceAPI/TestAPI_WBFFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOH96FPModule.h"

WBFMOH96FPModuleCore::WBFMOH96FPModuleCore(_COSAPI_COSTYPE costype, uint64_t writeSleepMs)
	: CommonCore(costype), writeSleepMs_(writeSleepMs)
{
}

WBFMOH96FPModuleCore::~WBFMOH96FPModuleCore() = default;

// Only writeSleepMs is read from the row.
CommonCore *WBFMOH96FPModuleCore::make(_COSAPI_COSTYPE costype, const CoreArgs &args)
{
	return new WBFMOH96FPModuleCore(costype, args.writeSleepMs);
}

COSRet WBFMOH96FPModuleCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out returns COS_ARGUMENTBAD before allocating; otherwise the caller receives a new
	// adapter that carries the write sleep.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_WBFKey(writeSleepMs_);
	return COS_OK;
}

COSRet WBFMOH96FPModuleCore::getDevAPI(DevAPI **out)
{
	// The device API receives the COS type; the fingerprint and self-test APIs do not.
	return makeAPI<BaseAPIEx_WBFKey, DevAPI_WBFMOH96FPModule>(out, cosType());
}

COSRet WBFMOH96FPModuleCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, FPAPI_WBFMOH96FPModule>(out);
}

COSRet WBFMOH96FPModuleCore::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, TestAPI_WBFFPModule>(out);
}
