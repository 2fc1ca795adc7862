/*
 * Core for the fingerprint disk: one LumoKV adapter is shared by device, fingerprint, auth and
 * disk APIs, and each gets the same channel flag. The factory calls the fingerprint getter first,
 * so that call builds the adapter.
 */
#include "COSAPI/Factory/Cores/FPDiskAlcorCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_LumoKV.h"
#include "COSAPI/Disk/AuthAPI_FPDiskBase.h"
#include "COSAPI/Disk/DevAPI_FPDiskBase.h"
#include "COSAPI/Disk/DiskAPI_FPDiskBase.h"
#include "COSAPI/Disk/FPAPI_FPDiskBase.h"

// The flag comes from the catalogue row's CoreArgs through make and is passed unchanged to every
// API object.
FPDiskAlcorCore::FPDiskAlcorCore(_COSAPI_COSTYPE costype, bool channelFlag)
	: CommonCore(costype), m_channelFlag(channelFlag)
{
}

FPDiskAlcorCore::~FPDiskAlcorCore() = default;

CommonCore *FPDiskAlcorCore::make(_COSAPI_COSTYPE costype, const CoreArgs &args)
{
	return new FPDiskAlcorCore(costype, args.channelFlag);
}

COSRet FPDiskAlcorCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_LumoKV();
	return COS_OK;
}

COSRet FPDiskAlcorCore::getDevAPI(DevAPI **out)
{
	// Arguments after out are forwarded to the Impl constructor, after the adapter.
	return makeAPI<BaseAPIEx_LumoKV, DevAPI_FPDiskBase>(out, m_channelFlag);
}

COSRet FPDiskAlcorCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_LumoKV, FPAPI_FPDiskBase>(out, m_channelFlag);
}

COSRet FPDiskAlcorCore::getAuthAPI(AuthAPI **out)
{
	return makeAPI<BaseAPIEx_LumoKV, AuthAPI_FPDiskBase>(out, m_channelFlag);
}

COSRet FPDiskAlcorCore::getDiskAPI(DiskAPI **out)
{
	return makeAPI<BaseAPIEx_LumoKV, DiskAPI_FPDiskBase>(out, m_channelFlag);
}
