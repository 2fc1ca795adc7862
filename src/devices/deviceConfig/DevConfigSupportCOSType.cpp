/*
 * Parses one supported device type: four required numbers, then optional fields whose absence
 * picks a default. Each small reader returns false on a mistyped value, and parseFields chains
 * them so the first failure stops the rest. The firmware update and download options read their
 * type list and image name only when their flag is non-zero.
 */
#include "devices/deviceConfig/DevConfigSupportCOSType.h"

#include "devices/deviceConfig/JsonValue.h"

namespace {

/* Counts are 32-bit JSON numbers widened with their sign, so -1 reads as
 * the all-ones size_t. */
size_t widen(int value)
{
	return static_cast<size_t>(static_cast<int64_t>(value));
}

// The list is emptied first, so a missing key leaves it empty and a non-number element leaves it
// partly filled; both return false.
bool readTypeList(const cJSON *object, const char *key, std::vector<_COSAPI_COSTYPE> &out)
{
	out.clear();
	const cJSON *array = cJSON_GetObjectItem(object, key);
	if (!cJSON_IsArray(array))
		return false;
	const cJSON *element = nullptr;
	cJSON_ArrayForEach(element, array)
	{
		if (!cJSON_IsNumber(element))
			return false;
		out.push_back(element->valueint);
	}
	return true;
}

/* An enabling flag and, when it is non-zero, its type list and image name. */
bool readFirmwareOption(const cJSON *object, const char *flagKey, const char *listKey,
			const char *nameKey, uint8_t &flag, std::vector<_COSAPI_COSTYPE> &list,
			std::string &name)
{
	int value = 0;
	bool present = false;
	if (!kvconfig::getOptionalNumber(object, flagKey, value, present))
		return false;
	// Absent and 0 both mean off. Example: update_firmware_valid 2 stores 1 and then requires
	// loader_cos_types and update_fw_name.
	flag = present && value != 0 ? 1 : 0;
	// When the flag is off, the list and the name are neither read nor changed.
	if (!flag)
		return true;
	return readTypeList(object, listKey, list) && kvconfig::getString(object, nameKey, name);
}

bool readLowByte(const cJSON *object, const char *key, uint8_t &out, uint8_t absent)
{
	int value = 0;
	bool present = false;
	if (!kvconfig::getOptionalNumber(object, key, value, present))
		return false;
	// Example: an absent sync_device_records stores 1, and 511 stores 255.
	out = present ? static_cast<uint8_t>(value) : absent;
	return true;
}

} /* namespace */

void DevConfigSupportCOSType::clear()
{
	if (!m_parsed)
		return;
	m_cosType = 0;
	m_snBinding = 0;
	resetParsed();
}

bool DevConfigSupportCOSType::parseFields(const cJSON *object)
{
	int cosType = 0, snBinding = 0, maxUser = 0, maxTotal = 0;
	if (!kvconfig::getNumber(object, "cos_type", cosType) ||
	    !kvconfig::getNumber(object, "sn_binding", snBinding) ||
	    !kvconfig::getNumber(object, "max_user_record_count", maxUser) ||
	    !kvconfig::getNumber(object, "max_total_record_count", maxTotal))
		return false;
	m_cosType = cosType;
	// Only the low byte of sn_binding is kept.
	m_snBinding = static_cast<uint8_t>(snBinding);
	m_maxUserRecordCount = widen(maxUser);
	m_maxTotalRecordCount = widen(maxTotal);

	int start = 0;
	bool present = false;
	if (!kvconfig::getOptionalNumber(object, "start_enroll_id", start, present))
		return false;
	// Example: an absent start_enroll_id gives valid 0 and id 0; a value of 5 gives valid 1 and id
	// 5.
	m_startEnrollIdValid = present ? 1 : 0;
	m_startEnrollId = present ? widen(start) : 0;

	return readLowByte(object, "sync_device_records", m_syncDeviceRecords, 1) &&
	       readFirmwareOption(object, "update_firmware_valid", "loader_cos_types",
				  "update_fw_name", m_updateFirmwareValid, m_loaderCosTypes,
				  m_updateFwName) &&
	       readFirmwareOption(object, "download_firmware_valid", "raw_loader_cos_types",
				  "download_fw_name", m_downloadFirmwareValid,
				  m_rawLoaderCosTypes, m_downloadFwName) &&
	       readLowByte(object, "record_is_vector", m_recordIsVector, 0) &&
	       readLowByte(object, "support_usb_selective_suspend",
			   m_supportUsbSelectiveSuspend, 0) &&
	       readLowByte(object, "verify_before_enroll", m_verifyBeforeEnroll, 0);
}

COSRet DevConfigSupportCOSType::parseJson(const char *text)
{
	clear();
	kvconfig::JsonPtr root = kvconfig::parse(text);
	// On failure only the type and sn_binding are reset; fields parseFields already wrote keep
	// their values.
	if (!cJSON_IsObject(root.get()) || !parseFields(root.get())) {
		m_cosType = 0;
		m_snBinding = 0;
		return COS_IN_DATA_INVALID;
	}
	markParsed(text);
	return COS_OK;
}
