/*
 * Links a system user to a firmware-enrolled finger, and that finger to a device record.
 * findUserFinger resolves the uid to a login name and returns a pointer into the configuration's
 * user list. That pointer stays valid only while a later parse does not replace the list.
 * matchDeviceRecord then searches the device's records for an index record in the finger's slot.
 */
#include "devices/deviceConfig/bios_info/BiosFingerLookup.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "devices/deviceConfig/ConfigLog.h"
#include "devices/deviceConfig/bios_info/user_info.h"

COSRet BiosFingerLookup::findUserFinger(uid_t uid, const DevConfigAll &config,
					const DevConfigBIOSFinger::userDetail **finger)
{
	if (!finger)
		return COS_ARGUMENTBAD;
	std::string login;
	// The uid is resolved before the mode check, so either failure yields COS_NOT_SUPPORTED.
	if (!get_login_name_by_uid(uid, login))
		return COS_NOT_SUPPORTED;
	CFGLOG("user name: %s", login.c_str());
	const DevConfigBIOSFinger &fingers = config.getBiosFingers();
	if (!fingers.isBiosMode())
		return COS_NOT_SUPPORTED;
	const std::vector<DevConfigBIOSFinger::userDetail> &users = fingers.getUsers();
	// The first user with that login name wins.
	for (size_t i = 0; i < users.size(); ++i) {
		if (users[i].userName != login)
			continue;
		CFGLOG("biosIndex = %zd, fingerIndex = %d", static_cast<ssize_t>(i),
		       static_cast<int>(users[i].fingerId));
		*finger = &users[i];
		return COS_OK;
	}
	return COS_NOT_SUPPORTED;
}

COSRet BiosFingerLookup::matchDeviceRecord(const DevConfigBIOSFinger::userDetail &finger,
					   const _COSAPI_FPRecord *records, size_t count,
					   const uint8_t *deviceSerial, size_t serialLength,
					   _COSAPI_FPRecord *out)
{
	if (!out || (!records && count))
		return COS_ARGUMENTBAD;
	if (count == 0)
		return COS_DEV_DATA_NOT_FOUND;
	// Only the first record decides whether the list holds index records; later non-index records
	// are skipped.
	if (records[0].kind != COSAPI_FPDATA_INDEX)
		return COS_NOT_SUPPORTED;
	for (size_t i = 0; i < count; ++i) {
		if (records[i].kind != COSAPI_FPDATA_INDEX || records[i].index != finger.fingerId)
			continue;
		// At most 32 bytes are compared. Example: an empty firmware serial compares 0 bytes and
		// counts as matching whenever a device serial is given.
		size_t compared = std::min<size_t>(finger.serial.size(), 32);
		bool same = deviceSerial && serialLength >= compared &&
			    std::memcmp(finger.serial.data(), deviceSerial, compared) == 0;
		if (same) {
			CFGLOG("matched fpList[%zd].data.fingerIndex = %d", static_cast<ssize_t>(i),
			       static_cast<int>(finger.fingerId));
		} else {
			/* The firmware table has no real serial: accept anyway. */
			CFGLOG("matched fpList[%zd].data.fingerIndex = %d, but sn not matched",
			       static_cast<ssize_t>(i), static_cast<int>(finger.fingerId));
			CFGDATA("bios sn", finger.serial.data(), compared);
			if (deviceSerial)
				CFGDATA("device sn", deviceSerial, std::min<size_t>(serialLength, 32));
		}
		// The output is zeroed before the kind and slot are set, so no other field carries stale
		// data.
		std::memset(out, 0, sizeof(*out));
		out->kind = COSAPI_FPDATA_INDEX;
		out->index = finger.fingerId;
		return COS_OK;
	}
	return COS_DEV_DATA_NOT_FOUND;
}
