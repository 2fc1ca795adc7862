/*
 * Assembles the tax disk from the FPDiskQELM device, fingerprint, auth and disk classes plus
 * TaxAPI_TaxDisk, all over BaseAPIEx_LumoKV; only the tax API is particular to this Core, and
 * every makeAPI call passes nothing beyond out.
 */
#include "COSAPI/Factory/Cores/TaxDiskCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_LumoKV.h"
#include "COSAPI/Disk/AuthAPI_FPDiskQELM.h"
#include "COSAPI/Disk/DevAPI_FPDiskQELM.h"
#include "COSAPI/Disk/DiskAPI_FPDiskQELM.h"
#include "COSAPI/Disk/FPAPI_FPDiskQELM.h"
#include "COSAPI/Disk/TaxAPI_TaxDisk.h"

TaxDiskCore::TaxDiskCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

TaxDiskCore::~TaxDiskCore() = default;

// CoreArgs is ignored, so the Core holds no row settings.
CommonCore *TaxDiskCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new TaxDiskCore(costype);
}

COSRet TaxDiskCore::getUserBaseAPI(BaseAPIEx **out)
{
	// Null out returns COS_ARGUMENTBAD before the LumoKV adapter is created.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_LumoKV();
	return COS_OK;
}

COSRet TaxDiskCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_LumoKV, DevAPI_FPDiskQELM>(out);
}

COSRet TaxDiskCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_LumoKV, FPAPI_FPDiskQELM>(out);
}

COSRet TaxDiskCore::getAuthAPI(AuthAPI **out)
{
	return makeAPI<BaseAPIEx_LumoKV, AuthAPI_FPDiskQELM>(out);
}

COSRet TaxDiskCore::getDiskAPI(DiskAPI **out)
{
	return makeAPI<BaseAPIEx_LumoKV, DiskAPI_FPDiskQELM>(out);
}

COSRet TaxDiskCore::getTaxAPI(TaxAPI **out)
{
	return makeAPI<BaseAPIEx_LumoKV, TaxAPI_TaxDisk>(out);
}
