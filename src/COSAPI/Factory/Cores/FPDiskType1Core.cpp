/*
 * Builds a LumoKV-adapter bundle for one costype plus a channel flag taken from the catalogue's
 * CoreArgs. The flag is fixed at construction and forwarded unchanged to each of the device,
 * fingerprint, auth and disk API makers. The user base API is a plain BaseAPIEx_LumoKV that never
 * sees the flag.
 */
#include "COSAPI/Factory/Cores/FPDiskType1Core.h"

#include "COSAPI/CommandChannel/BaseAPIEx_LumoKV.h"
#include "COSAPI/Disk/AuthAPI_FPDiskType1.h"
#include "COSAPI/Disk/DevAPI_FPDiskType1.h"
#include "COSAPI/Disk/DiskAPI_FPDiskType1.h"
#include "COSAPI/Disk/FPAPI_FPDiskType1.h"

FPDiskType1Core::FPDiskType1Core(_COSAPI_COSTYPE costype, bool channelFlag)
	: CommonCore(costype), m_channelFlag(channelFlag)
{
}

FPDiskType1Core::~FPDiskType1Core() = default;

// args.channelFlag is read here; this is the only way the flag enters the core.
CommonCore *FPDiskType1Core::make(_COSAPI_COSTYPE costype, const CoreArgs &args)
{
	return new FPDiskType1Core(costype, args.channelFlag);
}

COSRet FPDiskType1Core::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_LumoKV();
	return COS_OK;
}

COSRet FPDiskType1Core::getDevAPI(DevAPI **out)
{
	// The stored flag rides along as makeAPI's extra argument, here and in the three getters
	// below.
	return makeAPI<BaseAPIEx_LumoKV, DevAPI_FPDiskType1>(out, m_channelFlag);
}

COSRet FPDiskType1Core::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_LumoKV, FPAPI_FPDiskType1>(out, m_channelFlag);
}

COSRet FPDiskType1Core::getAuthAPI(AuthAPI **out)
{
	return makeAPI<BaseAPIEx_LumoKV, AuthAPI_FPDiskType1>(out, m_channelFlag);
}

COSRet FPDiskType1Core::getDiskAPI(DiskAPI **out)
{
	return makeAPI<BaseAPIEx_LumoKV, DiskAPI_FPDiskType1>(out, m_channelFlag);
}
