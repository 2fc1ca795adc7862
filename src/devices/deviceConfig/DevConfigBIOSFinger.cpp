/*
 * Reads the "bios_fingers" array out of the whole configuration text. Only fingers that the
 * firmware user table resolves to a name and serial are kept. A successful parse turns the
 * firmware-enrolled mode on and replaces the user list, while a failure leaves the previous list
 * in place.
 */
#include "devices/deviceConfig/DevConfigBIOSFinger.h"

#include "devices/deviceConfig/JsonValue.h"
#include "devices/deviceConfig/bios_info/user_info.h"

int DevConfigBIOSFinger::userTypeFromString(const std::string &text)
{
	if (text == "root")
		return UserRoot;
	if (text == "secadm")
		return UserSecadm;
	if (text == "auditadm")
		return UserAuditadm;
	if (text == "common")
		return UserCommon;
	return UserOther;
}

void DevConfigBIOSFinger::clear()
{
	if (!m_parsed)
		return;
	m_biosMode = 0;
	resetParsed();
}

COSRet DevConfigBIOSFinger::parseJson(const char *text)
{
	clear();
	kvconfig::JsonPtr root = kvconfig::parse(text);
	if (!cJSON_IsObject(root.get()))
		return COS_IN_DATA_INVALID;
	const cJSON *array = cJSON_GetObjectItem(root.get(), "bios_fingers");
	// A missing key gives COS_DEV_DATA_NOT_FOUND rather than invalid data, and the mode stays off.
	if (!array)
		return COS_DEV_DATA_NOT_FOUND;
	if (!cJSON_IsArray(array))
		return COS_IN_DATA_INVALID;

	std::vector<userDetail> users;
	const cJSON *element = nullptr;
	cJSON_ArrayForEach(element, array)
	{
		int fingerId = 0;
		std::string userType;
		if (!cJSON_IsObject(element) || !kvconfig::getNumber(element, "finger_id", fingerId) ||
		    !kvconfig::getString(element, "user_type", userType))
			return COS_IN_DATA_INVALID;
		userDetail user;
		/* A finger the firmware table does not know is left out. */
		if (get_user_name_and_sn_by_bio_id(static_cast<uint8_t>(fingerId), user.userName,
						   user.serial) != COS_OK)
			continue;
		// Widened with its sign, so -1 becomes the all-ones size_t.
		user.fingerId = static_cast<size_t>(static_cast<int64_t>(fingerId));
		user.userType = userTypeFromString(userType);
		users.push_back(std::move(user));
	}
	m_users = std::move(users);
	m_biosMode = 1;
	markParsed(text);
	return COS_OK;
}
