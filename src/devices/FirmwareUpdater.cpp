/*
 * Decides whether a module's firmware should be updated or downloaded, and carries this out
 * through FirmwareDeviceOps. run reads the module type's settings from the current config, checks
 * the done flags and the object's give-up flag, and finds the table row by name. It then compares
 * versions and either switches the module to its loader (update) or clears it (download).
 * writeThroughLoader then enumerates a loader device and writes the image, with retries. Once
 * m_skipUpdate is set, later runs on the same object return COS_OK without touching the device.
 */
#include "devices/FirmwareUpdater.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "devices/deviceConfig/ConfigLog.h"
#include "devices/deviceConfig/ConfigManager.h"
#include "kvbio_util_flags.h"

namespace {

void update_firmware_callback(void *, unsigned long percent)
{
	CFGLOG("update firmware: %zd", static_cast<ssize_t>(percent));
}

/* One decimal field of at most 15 digits ending at `separator`. */
bool parseField(const char *&p, char separator, uint8_t &out)
{
	// Example: "3.1" with separator '.' reads 3, stops at '.', sets out to 3 and moves p past the
	// '.'. More than 15 digits, no digits, or a different next character fail; values are kept
	// modulo 256, so 300 reads as 44.
	size_t digits = 0;
	unsigned long long value = 0;
	while (p[digits] >= '0' && p[digits] <= '9') {
		if (++digits > 15)
			return false;
		value = value * 10 + static_cast<unsigned>(p[digits - 1] - '0');
	}
	if (digits == 0 || p[digits] != separator)
		return false;
	out = static_cast<uint8_t>(value % 256);
	p += digits + 1;
	return true;
}

std::string versionText(const _COSAPI_DevInfo &info)
{
	// firmwareVersion may fill its array with no terminator; strnlen keeps the read inside the
	// array.
	return std::string(info.firmwareVersion,
			   strnlen(info.firmwareVersion, sizeof(info.firmwareVersion)));
}

} /* namespace */

struct FirmwareUpdater::Plan {
	Mode mode;
	const firmware_configure *row;
	std::vector<_COSAPI_COSTYPE> loaderTypes;
};

FirmwareUpdater::FirmwareUpdater(FirmwareDeviceOps &ops, const std::vector<firmware_configure> &table)
	: m_ops(ops), m_table(table)
{
}

bool FirmwareUpdater::parse_ver_string(const char *text, uint8_t *major, uint8_t *minor,
				       uint8_t *build, uint8_t *nn)
{
	if (!text || !major || !minor || !build || !nn || text[0] == '\0')
		return false;
	// Expected shape: letter, then major.minor.build_nn|, e.g. "V6.4.41_01|" gives 6, 4, 41, 1;
	// anything after '|' is ignored.
	const char *p = text + 1; /* the leading letter, whatever it is */
	uint8_t values[4];
	if (!parseField(p, '.', values[0]) || !parseField(p, '.', values[1]) ||
	    !parseField(p, '_', values[2]) || !parseField(p, '|', values[3]))
		return false;
	*major = values[0];
	*minor = values[1];
	*build = values[2];
	*nn = values[3];
	return true;
}

bool FirmwareUpdater::check_need_update(const char *tableVersion, const char *moduleVersion)
{
	uint8_t M1, m1, b1, n1, M2, m2, b2, n2;
	if (!parse_ver_string(tableVersion, &M1, &m1, &b1, &n1) ||
	    !parse_ver_string(moduleVersion, &M2, &m2, &b2, &n2))
		return false;
	/* 6.7 modules go back to the 6.3 line, or move within 6.7. */
	if (M2 == 6 && m2 == 7)
		return M1 == 6 && (m1 == 3 || (m1 == 7 && b1 != b2));
	return M1 == M2 && m1 == m2 && b1 != b2;
}

bool FirmwareUpdater::is_to_loader_new_version(const char *moduleVersion)
{
	uint8_t major, minor, build, nn;
	// Example: 3.1.69 gives true, 3.1.67 and 3.2.69 give false; an unparsable version gives false.
	return parse_ver_string(moduleVersion, &major, &minor, &build, &nn) && major == 3 &&
	       minor < 2 && build > 67;
}

bool FirmwareUpdater::check_need_download(const char *tableVersion, const char *moduleVersion)
{
	uint8_t M1, m1, b1, n1, M2, m2, b2, n2;
	if (!parse_ver_string(tableVersion, &M1, &m1, &b1, &n1) ||
	    !parse_ver_string(moduleVersion, &M2, &m2, &b2, &n2))
		return false;
	// Any difference in major, minor or build counts; nn is ignored, and an unparsable version
	// means no download.
	return M1 != M2 || m1 != m2 || b1 != b2;
}

const firmware_configure *FirmwareUpdater::findRow(const std::string &name) const
{
	for (const firmware_configure &row : m_table)
		if (row.name == name)
			return &row;
	return nullptr;
}

COSRet FirmwareUpdater::try_update_firmware(_COSAPI_ENUM_ELEMENT &element,
					    _cosDeviceContext &context)
{
	CFGLOG_ENTER();
	COSRet ret = run(Mode::Update, element, context);
	CFGLOG_LEAVE(ret);
	return ret;
}

COSRet FirmwareUpdater::try_download_firmware(_COSAPI_ENUM_ELEMENT &element,
					      _cosDeviceContext &context)
{
	CFGLOG_ENTER();
	COSRet ret = run(Mode::Download, element, context);
	CFGLOG_LEAVE(ret);
	return ret;
}

COSRet FirmwareUpdater::run(Mode mode, _COSAPI_ENUM_ELEMENT &element, _cosDeviceContext &context)
{
	const bool update = mode == Mode::Update;
	/* Copies of the type's fields: the tree may change under another
	 * thread's append. */
	bool valid = false;
	std::string name;
	std::vector<_COSAPI_COSTYPE> loaderTypes;
	COSRet ret = ConfigManager::getInstance()->withCurConfig([&](DevConfigAll &config) {
		const DevConfigSupportCOSType *cos = config.findSupportCOSType(element.costype);
		// A type with no config entry makes the callback, and so run, return COS_NOT_SUPPORTED.
		if (!cos)
			return COS_NOT_SUPPORTED;
		valid = update ? cos->get_update_firmware_valid() : cos->get_download_firmware_valid();
		name = update ? cos->get_update_fw_name() : cos->get_download_fw_name();
		loaderTypes = update ? cos->get_loader_cos_types() : cos->get_raw_loader_cos_types();
		return COS_OK;
	});
	if (ret != COS_OK)
		return ret;

	if (!valid) {
		CFGLOG(update ? "m_update_firmware_valid == 0" : "m_download_firmware_valid == 0");
		return COS_OK;
	}
	// writeThroughLoader sets the matching flag on success; once it is set, run leaves the module
	// alone for that mode.
	if (update ? KVBio_Util_GetUpdateFWFlag() : KVBio_Util_GetDownloadFWFlag()) {
		CFGLOG(update ? "already updated firmware" : "already downloaded firmware");
		return COS_OK;
	}
	if (m_skipUpdate) {
		CFGLOG("firmware update given up for this run");
		return COS_OK;
	}
	Plan plan{mode, findRow(name), std::move(loaderTypes)};
	if (!plan.row) {
		CFGLOG("firmware config not found, need %s", name.c_str());
		return COS_FILE_NOT_FOUND;
	}
	CFGLOG("found firmware config: %s", name.c_str());
	if (plan.row->image.empty()) {
		/* This build carries no image for the row: leave the module as it is. */
		CFGLOG("firmware image %s not built in, update skipped", name.c_str());
		return COS_OK;
	}

	_COSAPIContext *connection = nullptr;
	ret = m_ops.connect(element, context, &connection);
	// COS_DEV_STATE_INVALID skips the version check and writes through a loader at once;
	// afterSwitch is false there, so a missing loader becomes an error rather than a give-up.
	if (ret == COS_DEV_STATE_INVALID)
		return writeThroughLoader(plan, element, context, false);
	if (ret != COS_OK) {
		CFGLOG("connect failed, iRtn = 0x%x", static_cast<unsigned>(ret));
		return ret;
	}

	/* The module runs its application firmware. */
	_COSAPI_DevInfo info;
	std::memset(&info, 0, sizeof(info));
	ret = m_ops.getDeviceInfo(connection, context, COSAPI_DEVINFO_FIRMWAREVERSION, info);
	// A failed version read aborts an update; a download carries on without the version check and
	// writes anyway.
	if (ret != COS_OK && update) {
		m_ops.disconnect(connection, nullptr);
		return ret;
	}
	const std::string moduleVersion = versionText(info);
	if (ret == COS_OK) {
		CFGLOG("dest version: %s, device module version: %s\n",
		       plan.row->version.c_str(), moduleVersion.c_str());
		bool need = update ? check_need_update(plan.row->version.c_str(),
						       moduleVersion.c_str())
				   : check_need_download(plan.row->version.c_str(),
							 moduleVersion.c_str());
		if (!need) {
			CFGLOG(update ? "firmware do not need to update.\n"
				      : "firmware do not need to download.\n");
			m_ops.disconnect(connection, nullptr);
			return COS_OK;
		}
	}

	if (update) {
		ret = m_ops.toLoader(connection, context,
				     is_to_loader_new_version(moduleVersion.c_str()));
		m_ops.disconnect(connection, &context);
		if (ret != COS_OK) {
			/* Still on the old firmware: connect as it is, try no more now. */
			CFGLOG("to loader failed: 0x%x", static_cast<unsigned>(ret));
			// Later runs of this object will not try again, and the caller still gets COS_OK and
			// uses the module as it is.
			m_skipUpdate = true;
			return COS_OK;
		}
		CFGLOG("to loader success");
		// Waits kReplugWaitUs for the module to come back as a loader before enumerating.
		cosapi::seam::clock().sleepUs(kReplugWaitUs);
	} else {
		if (ret == COS_OK) {
			(void)m_ops.clearCOS(connection, context);
			m_ops.disconnect(connection, &context);
		} else {
			m_ops.disconnect(connection, nullptr);
		}
		cosapi::seam::clock().sleepUs(kClearWaitUs);
	}
	return writeThroughLoader(plan, element, context, update);
}

COSRet FirmwareUpdater::writeThroughLoader(const Plan &plan, _COSAPI_ENUM_ELEMENT &element,
					   _cosDeviceContext &context, bool afterSwitch)
{
	const bool update = plan.mode == Mode::Update;
	const _COSAPI_COSTYPE targetType = element.costype;
	std::vector<_COSAPI_ENUM_ELEMENT> list(kMaxEnum);
	COSRet ret = COS_OK;
	// Up to kUpdateAttempts rounds, each enumerating afresh and taking the first device whose type
	// is among the plan's loader types.
	for (int attempt = 1; attempt <= kUpdateAttempts; ++attempt) {
		size_t count = list.size();
		ret = m_ops.enumDevice(context, list.data(), &count);
		count = std::min(count, list.size());
		const _COSAPI_ENUM_ELEMENT *loader = nullptr;
		for (size_t i = 0; ret == COS_OK && i < count && !loader; ++i)
			if (std::find(plan.loaderTypes.begin(), plan.loaderTypes.end(),
				      list[i].costype) != plan.loaderTypes.end())
				loader = &list[i];
		if (!loader) {
			CFGLOG(!update && ret == COS_OK && count > 0 ? "enum found no raw loader device"
								    : "enum found no loader device");
			// After a successful switch, a missing loader gives up with COS_OK; without one it is
			// an error, either the enumeration's own or COS_ENUM_FAIL.
			if (afterSwitch) {
				/* The module did not come back as a loader: keep
				 * it as it is for this run. */
				CFGLOG("firmware update given up for this run");
				m_skipUpdate = true;
				return COS_OK;
			}
			return ret != COS_OK ? ret : COS_ENUM_FAIL;
		}
		_COSAPIContext *connection = nullptr;
		ret = m_ops.connect(*loader, context, &connection);
		// A failed connect ends all attempts at once; only a failed write is retried.
		if (ret != COS_OK)
			return ret;
		CFGLOG(update ? "connect loader success" : "connect raw loader success");
		const std::vector<uint8_t> &image = plan.row->image;
		ret = update ? m_ops.updateCOS(connection, context, image.data(), image.size(),
					       update_firmware_callback, nullptr)
			     : m_ops.downloadCOS(connection, context, image.data(), image.size(),
						 update_firmware_callback, nullptr);
		m_ops.disconnect(connection, &context);
		if (ret == COS_OK)
			break;
		CFGLOG(update ? "update cos faild(%zd/%zd): 0x%x" : "download cos faild(%zd/%zd): 0x%x",
		       static_cast<ssize_t>(attempt), static_cast<ssize_t>(kUpdateAttempts),
		       static_cast<unsigned>(ret));
	}
	// ret holds the last attempt's result, returned after kUpdateAttempts failures.
	if (ret != COS_OK)
		return ret;

	CFGLOG(update ? "update firmware success" : "download firmware success");
	cosapi::seam::clock().sleepUs(kReplugWaitUs);
	if (!update) {
		// A download only sets its flag; it does not look for the target device.
		KVBio_Util_SetDownloadFWFlag();
		return COS_OK;
	}
	size_t count = list.size();
	// After an update the devices are enumerated again and element is replaced by the first entry
	// of the original type, so the caller goes on with the updated module.
	ret = m_ops.enumDevice(context, list.data(), &count);
	if (ret != COS_OK)
		return ret;
	count = std::min(count, list.size());
	for (size_t i = 0; i < count; ++i) {
		if (list[i].costype == targetType) {
			element = list[i];
			KVBio_Util_SetUpdateFWFlag();
			return COS_OK;
		}
	}
	CFGLOG("enum found no target device");
	return COS_ENUM_FAIL;
}
