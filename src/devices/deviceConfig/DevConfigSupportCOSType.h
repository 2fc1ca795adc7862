/* One "support_cos_types" entry: a device type the driver accepts and its
 * per-type options. */
#ifndef DEVICES_DEVICECONFIG_DEVCONFIGSUPPORTCOSTYPE_H
#define DEVICES_DEVICECONFIG_DEVCONFIGSUPPORTCOSTYPE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "COSAPI/COSAPIType.h"
#include "devices/deviceConfig/JsonObject.h"

struct cJSON;

/* Owned by DevConfigAll and found by type through findSupportCOSType. All getters read values set
   by the last parseJson. */
class DevConfigSupportCOSType : public JsonObject
{
public:
	~DevConfigSupportCOSType() override { clear(); }
	/* Resets the type and sn_binding only; a fresh parse sets the rest. */
	void clear() override;
	COSRet parseJson(const char *text) override;

	_COSAPI_COSTYPE getCOSType() const { return m_cosType; }
	uint8_t getSnBinding() const { return m_snBinding; }
	/* A count of -1 in the JSON reads as the all-ones size_t. */
	size_t get_max_user_record_count() const { return m_maxUserRecordCount; }
	size_t get_max_total_record_count() const { return m_maxTotalRecordCount; }
	/* Non-zero only when start_enroll_id was present; only then is get_start_enroll_id meaningful. */
	uint8_t get_start_enroll_id_valid() const { return m_startEnrollIdValid; }
	size_t get_start_enroll_id() const { return m_startEnrollId; }
	/* Defaults to 1 when the key is absent, unlike the other flags, which default to 0. */
	uint8_t get_sync_device_records() const { return m_syncDeviceRecords; }
	/* The loader type list and the update image name are read only when this is 1. */
	uint8_t get_update_firmware_valid() const { return m_updateFirmwareValid; }
	const std::vector<_COSAPI_COSTYPE> &get_loader_cos_types() const { return m_loaderCosTypes; }
	const std::string &get_update_fw_name() const { return m_updateFwName; }
	/* The same rule holds for the raw loader list and the download image name. */
	uint8_t get_download_firmware_valid() const { return m_downloadFirmwareValid; }
	const std::vector<_COSAPI_COSTYPE> &get_raw_loader_cos_types() const
	{
		return m_rawLoaderCosTypes;
	}
	const std::string &get_download_fw_name() const { return m_downloadFwName; }
	uint8_t get_record_is_vector() const { return m_recordIsVector; }
	uint8_t get_support_usb_selective_suspend() const { return m_supportUsbSelectiveSuspend; }
	uint8_t get_verify_before_enroll() const { return m_verifyBeforeEnroll; }

private:
	bool parseFields(const cJSON *object);

	_COSAPI_COSTYPE m_cosType = 0;
	uint8_t m_snBinding = 0;
	size_t m_maxUserRecordCount = 0;
	size_t m_maxTotalRecordCount = 0;
	size_t m_startEnrollId = 0;
	uint8_t m_startEnrollIdValid = 0;
	/* The initial 1 matches the parse default for an absent key. */
	uint8_t m_syncDeviceRecords = 1;
	uint8_t m_updateFirmwareValid = 0;
	std::vector<_COSAPI_COSTYPE> m_loaderCosTypes;
	std::string m_updateFwName;
	uint8_t m_downloadFirmwareValid = 0;
	std::vector<_COSAPI_COSTYPE> m_rawLoaderCosTypes;
	std::string m_downloadFwName;
	uint8_t m_recordIsVector = 0;
	uint8_t m_supportUsbSelectiveSuspend = 0;
	uint8_t m_verifyBeforeEnroll = 0;
};

#endif
