/* Result-code helpers of the driver: names for the log and the framework's
 * notification ids. */
#include <cstdint>

#include "COSAPI/COSCommon.h"
#include "devices/KvLog.h"
#include "kvbio_callbacks.h"

// Maps a COSRet to its name for log messages.
extern "C" const char *KVBio_Util_GetCOSAPIRetString(int code)
{
	return COSCommon_GetCOSReturnString(static_cast<COSRet>(code));
}

// Two error blocks are offset from different bases: 0x80000010 gives 1005 + 0x10 = 1021, while
// 0x80000030 gives 1006 + 0x30 = 1054; any unlisted code falls back to 1006.
extern "C" unsigned int KVBio_Util_GetNotifyIdFromCOSRet(int code)
{
	const uint32_t c = static_cast<uint32_t>(code);
	if (c == 0)
		return 1005;
	if (c == COS_HOST_MEMORY)
		return 6;
	if (c == COS_DEV_TIMEOUT)
		return 4;
	if (c >= 0x80000002u && c <= 0x80000024u)
		return 1005 + (c - 0x80000000u);
	if (c >= 0x80000025u && c <= 0x80000054u)
		return 1006 + (c - 0x80000000u);
	if (c == COS_DEV_FP_WAIT_FINGEROFF)
		return 1092;
	if (c == COS_DEV_FP_NOT_FULL_FINGER_ACCEPT)
		return 1093;
	if (c == COS_DEV_FP_SIMILAR)
		return 1042;
	return 1006;
}
