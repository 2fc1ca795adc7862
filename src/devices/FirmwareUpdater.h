/* Brings a module's application firmware to the configured built-in image,
 * once per installation, across the module's switch to its boot loader. */
#ifndef DEVICES_FIRMWAREUPDATER_H
#define DEVICES_FIRMWAREUPDATER_H

#include <cstdint>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "devices/FirmwareDeviceOps.h"
#include "devices/firmware_configure.h"

class DevConfigSupportCOSType;

class FirmwareUpdater
{
public:
	/* Both are borrowed and must outlive the updater. */
	FirmwareUpdater(FirmwareDeviceOps &ops, const std::vector<firmware_configure> &table);

	/* Updates when needed; after an update the element is the one the
	 * module enumerated under afterwards. 0 lets the caller connect. */
	COSRet try_update_firmware(_COSAPI_ENUM_ELEMENT &element, _cosDeviceContext &context);
	/* The raw-download twin for modules whose firmware is erased first. */
	COSRet try_download_firmware(_COSAPI_ENUM_ELEMENT &element, _cosDeviceContext &context);

	/* "V<major>.<minor>.<build>_<nn>|", each field 1..15 decimal digits,
	 * kept modulo 256. */
	static bool parse_ver_string(const char *text, uint8_t *major, uint8_t *minor,
				     uint8_t *build, uint8_t *nn);
	static bool check_need_update(const char *tableVersion, const char *moduleVersion);
	static bool is_to_loader_new_version(const char *moduleVersion);
	static bool check_need_download(const char *tableVersion, const char *moduleVersion);

	static constexpr uint64_t kReplugWaitUs = 1100000;
	static constexpr uint64_t kClearWaitUs = 800000;
	static constexpr int kUpdateAttempts = 2;
	static constexpr size_t kMaxEnum = 256;

private:
	enum class Mode { Update, Download };
	struct Plan;

	COSRet run(Mode mode, _COSAPI_ENUM_ELEMENT &element, _cosDeviceContext &context);
	COSRet writeThroughLoader(const Plan &plan, _COSAPI_ENUM_ELEMENT &element,
				  _cosDeviceContext &context, bool afterSwitch);
	const firmware_configure *findRow(const std::string &name) const;

	FirmwareDeviceOps &m_ops;
	const std::vector<firmware_configure> &m_table;
	/* Set when a switched module showed no loader: no more attempts in
	 * this process. */
	bool m_skipUpdate = false;
};

#endif
