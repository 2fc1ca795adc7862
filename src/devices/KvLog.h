/* Driver-side logging: identity "kvbio", debug level, result codes by name. */
#ifndef DEVICES_KVLOG_H
#define DEVICES_KVLOG_H

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

#define KVLOG(...) CommUtil_RecLog("kvbio", 4, __FILE__, __func__, __LINE__, __VA_ARGS__)
#define KVDATA(label, data, count) \
	CommUtil_RecData("kvbio", 4, __FILE__, __func__, __LINE__, label, data, count)
#define KVLOG_ENTER() KVLOG("enter function %s", __func__)
#define KVLOG_LEAVE(code) \
	KVLOG("leave function %s, return code 0x%x", __func__, static_cast<unsigned>(code))

#ifdef __cplusplus
extern "C" {
#endif
const char *KVBio_Util_GetCOSAPIRetString(int code);
#ifdef __cplusplus
}
#endif

#endif
