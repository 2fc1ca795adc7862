/* The whole driver configuration file, parsed. */
#ifndef DEVICES_DEVICECONFIG_DEVCONFIGALL_H
#define DEVICES_DEVICECONFIG_DEVCONFIGALL_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "COSAPI/COSAPIType.h"
#include "devices/deviceConfig/DevConfigBIOSFinger.h"
#include "devices/deviceConfig/DevConfigDriverConfig.h"
#include "devices/deviceConfig/DevConfigOpLog.h"
#include "devices/deviceConfig/DevConfigSupportCOSType.h"
#include "devices/deviceConfig/DevConfigUSBID.h"
#include "devices/deviceConfig/JsonObject.h"

struct cJSON;

typedef enum _devConfigHardwareType {
	DEV_CONFIG_HW_INVALID = 0,
	DEV_CONFIG_HW_USB = 1,
	DEV_CONFIG_HW_UART = 2,
} _devConfigHardwareType;

class DevConfigAll : public JsonObject
{
public:
	~DevConfigAll() override { clear(); }
	void clear() override;
	COSRet parseJson(const char *text) override;

	/* Each operation keeps only its newest entries: a log that grew with
	 * every new module would at last make the file too large to load. */
	static constexpr size_t kMaxOpLogsPerOperation = 64;

	/* Adds an entry in front of the operation logs, in memory only; the
	 * oldest entries of that operation beyond the bound are dropped. */
	COSRet appendOpLog(const char *deviceSn, const char *operation);

	_devConfigHardwareType getHardwareType() const { return m_hwType; }
	size_t getUSBIDTableCount() const { return m_usbIds.size(); }
	const DevConfigUSBID *getUSBID(size_t i) const;
	const DevConfigDriverConfig *getDriverConfig() const { return m_driverConfig.get(); }
	size_t getSupportPIDCount() const { return m_supportPids.size(); }
	_COSAPI_PID getSupportPID(size_t i) const;
	size_t getSupportCOSTypeCount() const { return m_supportCosTypes.size(); }
	const DevConfigSupportCOSType *getSupportCOSType(size_t i) const;
	/* The first entry of that device type, or null. */
	const DevConfigSupportCOSType *findSupportCOSType(_COSAPI_COSTYPE type) const;
	size_t getOpLogCount() const { return m_opLogs.size(); }
	const DevConfigOpLog *getOpLog(size_t i) const;
	int32_t getUartBaudrate() const { return m_uartBaudrate; }
	size_t getUartPathCount() const { return m_uartPaths.size(); }
	const std::string *getUartPath(size_t i) const;
	const DevConfigBIOSFinger &getBiosFingers() const { return m_biosFingers; }
	/* "capture_images": keep the images of match-on-host modules for
	 * diagnosis (raw fingerprints: off unless set). */
	bool getCaptureImages() const { return m_captureImages; }

	static const char *getHwTypeString(_devConfigHardwareType type);
	static _devConfigHardwareType getHwTypeFromString(const char *text);
	/* "YYYY-MM-DD hh:mm:ss:mmm" of the current local time. */
	static std::string getTimeString();

private:
	COSRet parseTree(const cJSON *root);

	_devConfigHardwareType m_hwType = DEV_CONFIG_HW_INVALID;
	std::vector<std::unique_ptr<DevConfigUSBID>> m_usbIds;
	std::unique_ptr<DevConfigDriverConfig> m_driverConfig;
	std::vector<_COSAPI_PID> m_supportPids;
	std::vector<std::unique_ptr<DevConfigSupportCOSType>> m_supportCosTypes;
	std::vector<std::unique_ptr<DevConfigOpLog>> m_opLogs;
	int32_t m_uartBaudrate = 0;
	std::vector<std::string> m_uartPaths;
	DevConfigBIOSFinger m_biosFingers;
	bool m_captureImages = false;
};

#endif
