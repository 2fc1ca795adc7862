#include "kvbio_util_flags.h"

#include <cstring>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "devices/deviceConfig/ConfigLog.h"
#include "devices/deviceConfig/ConfigManager.h"

namespace {

const char kNoSerial[] = "0000000000000000";

bool hasEntry(const DevConfigAll &config, const char *operation, const char *serial)
{
	for (size_t i = 0; i < config.getOpLogCount(); ++i) {
		const DevConfigOpLog *log = config.getOpLog(i);
		if (log && log->getOperation() == operation && (!serial || log->getSN() == serial))
			return true;
	}
	return false;
}

} /* namespace */

bool KVBio_Util_GetCustomFlag(const char *name)
{
	CFGLOG_ENTER();
	bool set = false;
	if (name)
		(void)ConfigManager::getInstance()->withCurConfig([&](DevConfigAll &config) {
			set = hasEntry(config, name, nullptr);
			return COS_OK;
		});
	CFGLOG_LEAVE(set ? 1 : 0);
	return set;
}

void KVBio_Util_SetCustomFlag(const char *name)
{
	CFGLOG_ENTER();
	ConfigManager *manager = ConfigManager::getInstance();
	if (name)
		(void)manager->withCurConfig([&](DevConfigAll &config) {
			/* Check and append under one lock: two setters add one entry.
			 * A failed store leaves the flag set for this process only. */
			if (!hasEntry(config, name, nullptr) &&
			    manager->appendOpLog(kNoSerial, name) == COS_OK)
				(void)manager->storeConfig();
			return COS_OK;
		});
	CFGLOG_LEAVE(0);
}

bool KVBio_Util_GetUpdateFWFlag()
{
	return KVBio_Util_GetCustomFlag("update_firmware");
}

void KVBio_Util_SetUpdateFWFlag()
{
	KVBio_Util_SetCustomFlag("update_firmware");
}

bool KVBio_Util_GetDownloadFWFlag()
{
	return KVBio_Util_GetCustomFlag("download_firmware");
}

void KVBio_Util_SetDownloadFWFlag()
{
	KVBio_Util_SetCustomFlag("download_firmware");
}

COSRet KVBio_Util_SmartCalibrateSerial(const uint8_t *serial, size_t serialLen,
				       const std::function<COSRet()> &calibrate)
{
	CFGLOG_ENTER();
	if (!serial || serialLen == 0 || !calibrate) {
		CFGLOG_LEAVE(COS_ARGUMENTBAD);
		return COS_ARGUMENTBAD;
	}
	size_t length = 0;
	CommUtilRet hexRet = CommUtil_Hex2String(serial, serialLen, nullptr, &length, 1);
	std::vector<char> text;
	if (hexRet == COMMUTIL_OK) {
		text.resize(length);
		hexRet = CommUtil_Hex2String(serial, serialLen, text.data(), &length, 1);
	}
	if (hexRet != COMMUTIL_OK) {
		CFGLOG_LEAVE(hexRet);
		return static_cast<COSRet>(hexRet);
	}

	ConfigManager *manager = ConfigManager::getInstance();
	bool done = false;
	COSRet ret = manager->withCurConfig([&](DevConfigAll &config) {
		done = hasEntry(config, "calibrate", text.data());
		return COS_OK;
	});
	if (ret != COS_OK) {
		CFGLOG_LEAVE(ret);
		return ret;
	}
	if (!done) {
		/* Calibration talks to the device: not under the configuration
		 * lock. */
		CFGLOG("calibrating...");
		COSRet calibrated = calibrate();
		/* Only a calibration that succeeded is marked: a failed one is
		 * tried again on the next open. A failed append calibrates again
		 * too; a failed store keeps the mark for this process. */
		if (calibrated == COS_OK)
			(void)manager->withCurConfig([&](DevConfigAll &config) {
				if (!hasEntry(config, "calibrate", text.data()) &&
				    manager->appendOpLog(text.data(), "calibrate") == COS_OK)
					(void)manager->storeConfig();
				return COS_OK;
			});
		else
			CFGLOG("calibration failed: 0x%x, not marked", static_cast<unsigned>(calibrated));
	}
	CFGLOG_LEAVE(COS_OK);
	return COS_OK;
}
