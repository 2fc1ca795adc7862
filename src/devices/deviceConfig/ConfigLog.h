/* Log lines of the configuration and firmware helpers: identity "kvbio",
 * debug level, like the rest of the driver. */
#ifndef DEVICES_DEVICECONFIG_CONFIGLOG_H
#define DEVICES_DEVICECONFIG_CONFIGLOG_H

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

#define CFGLOG(...) CommUtil_RecLog("kvbio", 4, __FILE__, __func__, __LINE__, __VA_ARGS__)
#define CFGDATA(label, data, count) \
	CommUtil_RecData("kvbio", 4, __FILE__, __func__, __LINE__, label, data, count)
#define CFGLOG_ENTER() CFGLOG("enter function %s", __func__)
#define CFGLOG_LEAVE(code) \
	CFGLOG("leave function %s, return code 0x%x", __func__, static_cast<unsigned>(code))

#endif
