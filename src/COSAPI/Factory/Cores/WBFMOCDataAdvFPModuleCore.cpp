#include "COSAPI/Factory/Cores/WBFMOCDataAdvFPModuleCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOCFPModule.h"
#include "COSAPI/DeviceAPI/TestAPI_WBFFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCDataAdvFPModule.h"

WBFMOCDataAdvFPModuleCore::WBFMOCDataAdvFPModuleCore(_COSAPI_COSTYPE costype, uint64_t writeSleepMs)
    : CommonCore(costype), writeSleepMs_(writeSleepMs)
{
}

WBFMOCDataAdvFPModuleCore::~WBFMOCDataAdvFPModuleCore() = default;

CommonCore *WBFMOCDataAdvFPModuleCore::make(_COSAPI_COSTYPE costype, const CoreArgs &args)
{
	return new WBFMOCDataAdvFPModuleCore(costype, args.writeSleepMs);
}

COSRet WBFMOCDataAdvFPModuleCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_WBFKey(writeSleepMs_);
	return COS_OK;
}

COSRet WBFMOCDataAdvFPModuleCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, DevAPI_WBFMOCFPModule>(out, cosType());
}

COSRet WBFMOCDataAdvFPModuleCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, FPAPI_WBFMOCDataAdvFPModule>(out);
}

COSRet WBFMOCDataAdvFPModuleCore::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, TestAPI_WBFFPModule>(out);
}
