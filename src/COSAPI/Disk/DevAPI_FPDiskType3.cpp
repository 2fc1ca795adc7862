/*
 * Uses the common fingerprint-disk device API and changes only getSupportedDevInfo, which reports
 * a fixed mask without touching the device.
 */
#include "COSAPI/Disk/DevAPI_FPDiskType3.h"

DevAPI_FPDiskType3::DevAPI_FPDiskType3(BaseAPIEx_LumoKV *transport, bool enciphered)
	: DevAPI_FPDiskBase(transport, enciphered)
{
}

DevAPI_FPDiskType3::~DevAPI_FPDiskType3() = default;

COSRet DevAPI_FPDiskType3::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = kSupportedDevInfo;
	return COS_OK;
}
