/*
 * Builds the FPDiskType3 bundle over BaseAPIEx_LumoKV for one costype. The channel flag from the
 * catalogue's CoreArgs is fixed in the constructor and passed through makeAPI to the device,
 * fingerprint, auth and disk APIs alike. getUserBaseAPI alone ignores it and returns a bare
 * adapter.
 */
#include "COSAPI/Factory/Cores/FPDiskType3Core.h"

#include "COSAPI/CommandChannel/BaseAPIEx_LumoKV.h"
#include "COSAPI/Disk/AuthAPI_FPDiskType3.h"
#include "COSAPI/Disk/DevAPI_FPDiskType3.h"
#include "COSAPI/Disk/DiskAPI_FPDiskType3.h"
#include "COSAPI/Disk/FPAPI_FPDiskType3.h"

FPDiskType3Core::FPDiskType3Core(_COSAPI_COSTYPE costype, bool channelFlag)
	: CommonCore(costype), m_channelFlag(channelFlag)
{
}

FPDiskType3Core::~FPDiskType3Core() = default;

// channelFlag from args is the only CoreArgs field this core uses.
CommonCore *FPDiskType3Core::make(_COSAPI_COSTYPE costype, const CoreArgs &args)
{
	return new FPDiskType3Core(costype, args.channelFlag);
}

COSRet FPDiskType3Core::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_LumoKV();
	return COS_OK;
}

// Each API getter forwards m_channelFlag, so a change of flag needs a new core.
COSRet FPDiskType3Core::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_LumoKV, DevAPI_FPDiskType3>(out, m_channelFlag);
}

COSRet FPDiskType3Core::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_LumoKV, FPAPI_FPDiskType3>(out, m_channelFlag);
}

COSRet FPDiskType3Core::getAuthAPI(AuthAPI **out)
{
	return makeAPI<BaseAPIEx_LumoKV, AuthAPI_FPDiskType3>(out, m_channelFlag);
}

COSRet FPDiskType3Core::getDiskAPI(DiskAPI **out)
{
	return makeAPI<BaseAPIEx_LumoKV, DiskAPI_FPDiskType3>(out, m_channelFlag);
}
