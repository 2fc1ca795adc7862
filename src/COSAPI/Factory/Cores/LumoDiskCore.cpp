/*
 * Sets up the Lumo disk bundle on BaseAPIEx_Lumo rather than the LumoKV adapter used by the FPDisk
 * cores. It covers the user base API plus the device, fingerprint, auth and disk APIs, all made
 * through makeAPI for that one adapter type with no extra arguments.
 */
#include "COSAPI/Factory/Cores/LumoDiskCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_Lumo.h"
#include "COSAPI/Disk/AuthAPI_LumoDisk.h"
#include "COSAPI/Disk/DevAPI_LumoDisk.h"
#include "COSAPI/Disk/DiskAPI_LumoDisk.h"
#include "COSAPI/Disk/FPAPI_LumoDisk.h"

LumoDiskCore::LumoDiskCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

LumoDiskCore::~LumoDiskCore() = default;

CommonCore *LumoDiskCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new LumoDiskCore(costype);
}

COSRet LumoDiskCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out returns COS_ARGUMENTBAD; the caller frees a successful result.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_Lumo();
	return COS_OK;
}

COSRet LumoDiskCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_Lumo, DevAPI_LumoDisk>(out);
}

COSRet LumoDiskCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_Lumo, FPAPI_LumoDisk>(out);
}

COSRet LumoDiskCore::getAuthAPI(AuthAPI **out)
{
	return makeAPI<BaseAPIEx_Lumo, AuthAPI_LumoDisk>(out);
}

COSRet LumoDiskCore::getDiskAPI(DiskAPI **out)
{
	return makeAPI<BaseAPIEx_Lumo, DiskAPI_LumoDisk>(out);
}
