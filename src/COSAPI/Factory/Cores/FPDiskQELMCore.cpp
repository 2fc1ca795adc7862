/*
 * Maps one costype to its API bundle. getUserBaseAPI hands out a fresh BaseAPIEx_LumoKV, and the
 * device, fingerprint, auth and disk getters each go through makeAPI with that same adapter type,
 * so all five agree on one channel kind.
 */
#include "COSAPI/Factory/Cores/FPDiskQELMCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_LumoKV.h"
#include "COSAPI/Disk/AuthAPI_FPDiskQELM.h"
#include "COSAPI/Disk/DevAPI_FPDiskQELM.h"
#include "COSAPI/Disk/DiskAPI_FPDiskQELM.h"
#include "COSAPI/Disk/FPAPI_FPDiskQELM.h"

FPDiskQELMCore::FPDiskQELMCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

FPDiskQELMCore::~FPDiskQELMCore() = default;

// The CoreArgs are unused here; only costype is passed on, to CommonCore.
CommonCore *FPDiskQELMCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new FPDiskQELMCore(costype);
}

COSRet FPDiskQELMCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_LumoKV();
	return COS_OK;
}

COSRet FPDiskQELMCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_LumoKV, DevAPI_FPDiskQELM>(out);
}

COSRet FPDiskQELMCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_LumoKV, FPAPI_FPDiskQELM>(out);
}

COSRet FPDiskQELMCore::getAuthAPI(AuthAPI **out)
{
	return makeAPI<BaseAPIEx_LumoKV, AuthAPI_FPDiskQELM>(out);
}

COSRet FPDiskQELMCore::getDiskAPI(DiskAPI **out)
{
	return makeAPI<BaseAPIEx_LumoKV, DiskAPI_FPDiskQELM>(out);
}
