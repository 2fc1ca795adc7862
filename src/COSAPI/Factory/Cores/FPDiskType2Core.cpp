/*
 * Serves one costype with a BaseAPIEx_LumoKV user base API and four FPDiskType2 APIs. The channel
 * flag from CoreArgs is captured once by make and kept in m_channelFlag. Every makeAPI call then
 * forwards it, so the device, fingerprint, auth and disk APIs all see the same setting for the
 * core's lifetime.
 */
#include "COSAPI/Factory/Cores/FPDiskType2Core.h"

#include "COSAPI/CommandChannel/BaseAPIEx_LumoKV.h"
#include "COSAPI/Disk/AuthAPI_FPDiskType2.h"
#include "COSAPI/Disk/DevAPI_FPDiskType2.h"
#include "COSAPI/Disk/DiskAPI_FPDiskType2.h"
#include "COSAPI/Disk/FPAPI_FPDiskType2.h"

FPDiskType2Core::FPDiskType2Core(_COSAPI_COSTYPE costype, bool channelFlag)
	: CommonCore(costype), m_channelFlag(channelFlag)
{
}

FPDiskType2Core::~FPDiskType2Core() = default;

// Unlike the argument-free cores, this maker reads CoreArgs: channelFlag becomes the core's stored
// flag.
CommonCore *FPDiskType2Core::make(_COSAPI_COSTYPE costype, const CoreArgs &args)
{
	return new FPDiskType2Core(costype, args.channelFlag);
}

COSRet FPDiskType2Core::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out yields COS_ARGUMENTBAD; the adapter itself takes no flag.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_LumoKV();
	return COS_OK;
}

COSRet FPDiskType2Core::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_LumoKV, DevAPI_FPDiskType2>(out, m_channelFlag);
}

COSRet FPDiskType2Core::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_LumoKV, FPAPI_FPDiskType2>(out, m_channelFlag);
}

COSRet FPDiskType2Core::getAuthAPI(AuthAPI **out)
{
	return makeAPI<BaseAPIEx_LumoKV, AuthAPI_FPDiskType2>(out, m_channelFlag);
}

COSRet FPDiskType2Core::getDiskAPI(DiskAPI **out)
{
	return makeAPI<BaseAPIEx_LumoKV, DiskAPI_FPDiskType2>(out, m_channelFlag);
}
