/*
 * Parses the full configuration text into owned section objects and keeps that text so operation
 * logs can later be appended to it. parseJson clears everything and parses the text once into a
 * cJSON tree. parseTree then walks its keys in a fixed order and hands each array element or
 * object to its section's own parseJson as re-printed text; any failure clears the whole object
 * again. appendOpLog works from the kept text rather than from the sections: it re-parses that
 * text, edits the tree, then rebuilds the op log sections and the kept text together. The index
 * getters return null or zero past the end.
 */
#include "devices/deviceConfig/DevConfigAll.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "COSAPI/DeviceIo/CommUtility/EnumValue.h"
#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "devices/deviceConfig/ConfigLog.h"
#include "devices/deviceConfig/JsonValue.h"

namespace {

/* Parses every element of an array of objects into its own section. */
template<typename Section>
COSRet parseSections(const cJSON *root, const char *key,
		     std::vector<std::unique_ptr<Section>> &out)
{
	// A missing key counts as invalid, the same as a non-array. An empty array succeeds and adds
	// nothing.
	const cJSON *array = cJSON_GetObjectItem(root, key);
	if (!cJSON_IsArray(array))
		return COS_IN_DATA_INVALID;
	const cJSON *element = nullptr;
	cJSON_ArrayForEach(element, array)
	{
		if (!cJSON_IsObject(element))
			return COS_IN_DATA_INVALID;
		// Each element is printed back to unformatted text because sections parse from text. An
		// empty print is taken as an allocation failure.
		std::string text = kvconfig::print(element);
		if (text.empty())
			return COS_HOST_MEMORY;
		auto section = std::make_unique<Section>();
		COSRet ret = section->parseJson(text.c_str());
		// Sections already pushed stay in out when an element fails; callers either clear the
		// object or discard a local vector.
		if (ret != COS_OK)
			return ret;
		out.push_back(std::move(section));
	}
	return COS_OK;
}

/* Newest first: entries of the operation past the bound go, oldest first. */
void dropOldOpLogs(cJSON *logs, const char *operation)
{
	// Only entries whose operation matches are counted. With the newest at the front, the 65th and
	// later matches are the oldest. Example: 64 "enroll" entries plus a newly inserted one gives
	// seen 65 on the last entry, which is deleted.
	size_t seen = 0;
	cJSON *element = logs->child;
	while (element) {
		// next is read before the element may be detached and freed.
		cJSON *next = element->next;
		const cJSON *op = cJSON_GetObjectItem(element, "operation");
		if (cJSON_IsString(op) && op->valuestring &&
		    std::strcmp(op->valuestring, operation) == 0 &&
		    ++seen > DevConfigAll::kMaxOpLogsPerOperation)
			cJSON_Delete(cJSON_DetachItemViaPointer(logs, element));
		element = next;
	}
}

} /* namespace */

void DevConfigAll::clear()
{
	m_usbIds.clear();
	m_driverConfig.reset();
	m_supportPids.clear();
	m_supportCosTypes.clear();
	m_opLogs.clear();
	m_uartPaths.clear();
	m_hwType = DEV_CONFIG_HW_INVALID;
	m_uartBaudrate = 0;
	m_biosFingers.clear();
	m_captureImages = false;
	// Dropping the kept text makes appendOpLog refuse until the next successful parse.
	resetParsed();
}

COSRet DevConfigAll::parseTree(const cJSON *root)
{
	std::string hwType;
	if (!kvconfig::getString(root, "hw_type", hwType))
		return COS_IN_DATA_INVALID;
	// An unknown hw_type string is not an error; it stores DEV_CONFIG_HW_INVALID.
	m_hwType = getHwTypeFromString(hwType.c_str());

	COSRet ret = parseSections(root, "usb_id_table", m_usbIds);
	if (ret != COS_OK)
		return ret;

	const cJSON *driver = cJSON_GetObjectItem(root, "driver_config");
	if (!cJSON_IsObject(driver))
		return COS_IN_DATA_INVALID;
	m_driverConfig = std::make_unique<DevConfigDriverConfig>();
	std::string driverText = kvconfig::print(driver);
	if (driverText.empty())
		return COS_HOST_MEMORY;
	ret = m_driverConfig->parseJson(driverText.c_str());
	if (ret != COS_OK)
		return ret;

	const cJSON *pids = cJSON_GetObjectItem(root, "support_pids");
	if (!cJSON_IsArray(pids))
		return COS_IN_DATA_INVALID;
	const cJSON *element = nullptr;
	cJSON_ArrayForEach(element, pids)
	{
		if (!cJSON_IsNumber(element))
			return COS_IN_DATA_INVALID;
		// valueint is cast straight to the PID type with no range check.
		m_supportPids.push_back(static_cast<_COSAPI_PID>(element->valueint));
	}

	ret = parseSections(root, "support_cos_types", m_supportCosTypes);
	if (ret != COS_OK)
		return ret;
	ret = parseSections(root, "operation_logs", m_opLogs);
	if (ret != COS_OK)
		return ret;

	int baudrate = 0;
	// Required whatever hw_type says, as are uart_paths.
	if (!kvconfig::getNumber(root, "uart_baudrate", baudrate))
		return COS_IN_DATA_INVALID;
	m_uartBaudrate = baudrate;

	const cJSON *paths = cJSON_GetObjectItem(root, "uart_paths");
	if (!cJSON_IsArray(paths))
		return COS_IN_DATA_INVALID;
	cJSON_ArrayForEach(element, paths)
	{
		if (!cJSON_IsString(element) || !element->valuestring)
			return COS_IN_DATA_INVALID;
		m_uartPaths.emplace_back(element->valuestring);
	}

	/* Optional; anything but true leaves the capture store off. */
	m_captureImages = cJSON_IsTrue(cJSON_GetObjectItem(root, "capture_images"));
	return COS_OK;
}

COSRet DevConfigAll::parseJson(const char *text)
{
	CFGLOG_ENTER();
	if (!text) {
		CFGLOG_LEAVE(COS_ARGUMENTBAD);
		return COS_ARGUMENTBAD;
	}
	// Cleared first so that sections from an earlier parse never mix with new ones, since
	// parseSections only appends.
	clear();
	kvconfig::JsonPtr root = kvconfig::parse(text);
	// Unparsable text and any JSON that is not an object both give COS_IN_DATA_INVALID.
	COSRet ret = cJSON_IsObject(root.get()) ? parseTree(root.get()) : COS_IN_DATA_INVALID;
	if (ret != COS_OK) {
		clear();
		CFGLOG_LEAVE(ret);
		return ret;
	}
	/* A malformed "bios_fingers" only leaves the firmware-enrolled mode off. */
	(void)m_biosFingers.parseJson(text);
	// The whole input text is kept; appendOpLog re-parses it.
	markParsed(text);
	CFGLOG_LEAVE(COS_OK);
	return COS_OK;
}

COSRet DevConfigAll::appendOpLog(const char *deviceSn, const char *operation)
{
	if (!deviceSn || !operation)
		return COS_ARGUMENTBAD;
	// Needs the kept text of a successful parse.
	if (!m_parsed)
		return COS_IN_DATA_INVALID;

	kvconfig::JsonPtr tree = kvconfig::parse(m_json.c_str());
	cJSON *logs = tree ? cJSON_GetObjectItem(tree.get(), "operation_logs") : nullptr;
	if (!cJSON_IsArray(logs))
		return COS_IN_DATA_INVALID;

	/* Built as a tree, so any text is escaped properly. */
	kvconfig::JsonPtr entry(cJSON_CreateObject());
	std::string timeStamp = getTimeString();
	if (!entry || !cJSON_AddStringToObject(entry.get(), "device_sn", deviceSn) ||
	    !cJSON_AddStringToObject(entry.get(), "operation", operation) ||
	    !cJSON_AddStringToObject(entry.get(), "timestamp", timeStamp.c_str()))
		return COS_HOST_MEMORY;
	// Index 0 puts the new entry first, so the array stays newest first, as dropOldOpLogs expects.
	if (!cJSON_InsertItemInArray(logs, 0, entry.get()))
		return COS_HOST_MEMORY;
	entry.release(); /* now owned by the tree */
	// Runs after insertion so the new entry counts toward the bound.
	dropOldOpLogs(logs, operation);

	/* The sections are rebuilt from the edited tree, so the list and the
	 * kept text cannot disagree; a failure changes neither. */
	std::vector<std::unique_ptr<DevConfigOpLog>> opLogs;
	COSRet ret = parseSections(tree.get(), "operation_logs", opLogs);
	if (ret != COS_OK)
		return ret;
	// Printed formatted. On success this replaces the kept text while m_parsed stays set.
	std::string printed = kvconfig::printFormatted(tree.get());
	if (printed.empty())
		return COS_HOST_MEMORY;
	m_opLogs = std::move(opLogs);
	setJSON(std::move(printed));
	return COS_OK;
}

const DevConfigUSBID *DevConfigAll::getUSBID(size_t i) const
{
	return i < m_usbIds.size() ? m_usbIds[i].get() : nullptr;
}

_COSAPI_PID DevConfigAll::getSupportPID(size_t i) const
{
	return i < m_supportPids.size() ? m_supportPids[i] : 0;
}

const DevConfigSupportCOSType *DevConfigAll::getSupportCOSType(size_t i) const
{
	return i < m_supportCosTypes.size() ? m_supportCosTypes[i].get() : nullptr;
}

const DevConfigSupportCOSType *DevConfigAll::findSupportCOSType(_COSAPI_COSTYPE type) const
{
	for (const auto &entry : m_supportCosTypes)
		if (entry->getCOSType() == type)
			return entry.get();
	return nullptr;
}

const DevConfigOpLog *DevConfigAll::getOpLog(size_t i) const
{
	return i < m_opLogs.size() ? m_opLogs[i].get() : nullptr;
}

const std::string *DevConfigAll::getUartPath(size_t i) const
{
	return i < m_uartPaths.size() ? &m_uartPaths[i] : nullptr;
}

const char *DevConfigAll::getHwTypeString(_devConfigHardwareType type)
{
	switch (cosapi::rawEnum(type)) {
	case DEV_CONFIG_HW_USB:
		return "usb";
	case DEV_CONFIG_HW_UART:
		return "uart";
	default:
		return "invalid";
	}
}

_devConfigHardwareType DevConfigAll::getHwTypeFromString(const char *text)
{
	if (!text)
		return DEV_CONFIG_HW_INVALID;
	if (std::strcmp(text, "usb") == 0)
		return DEV_CONFIG_HW_USB;
	if (std::strcmp(text, "uart") == 0)
		return DEV_CONFIG_HW_UART;
	return DEV_CONFIG_HW_INVALID;
}

std::string DevConfigAll::getTimeString()
{
	uint64_t nowMs = cosapi::seam::clock().nowMs();
	// Whole seconds go to localtime_r and the remainder becomes the milliseconds field; a nowMs
	// ending in 123 prints ":123".
	time_t seconds = static_cast<time_t>(nowMs / 1000);
	struct tm local;
	// Zeroed so the fields are defined even if localtime_r fails.
	std::memset(&local, 0, sizeof(local));
	localtime_r(&seconds, &local);
	char text[64];
	std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d:%03ld",
		      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
		      local.tm_min, local.tm_sec, static_cast<long>(nowMs % 1000));
	return text;
}
