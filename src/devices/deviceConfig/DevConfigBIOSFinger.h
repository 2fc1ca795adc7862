/* "bios_fingers": fingers the machine's firmware enrolled. The key's
 * presence turns the firmware-enrolled mode on. */
#ifndef DEVICES_DEVICECONFIG_DEVCONFIGBIOSFINGER_H
#define DEVICES_DEVICECONFIG_DEVCONFIGBIOSFINGER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/deviceConfig/JsonObject.h"

class DevConfigBIOSFinger : public JsonObject
{
public:
	enum UserType { UserOther = 0, UserRoot = 1, UserSecadm = 2, UserAuditadm = 3, UserCommon = 4 };

	struct userDetail {
		size_t fingerId = 0;
		std::string userName;
		int userType = UserOther;
		std::vector<uint8_t> serial;
	};

	~DevConfigBIOSFinger() override { clear(); }
	/* Resets both flags; the list stays until the next parse. */
	void clear() override;
	/* Takes the whole configuration text and reads its "bios_fingers". */
	COSRet parseJson(const char *text) override;

	bool isBiosMode() const { return m_biosMode != 0; }
	const std::vector<userDetail> &getUsers() const { return m_users; }

	static int userTypeFromString(const std::string &text);

private:
	std::vector<userDetail> m_users;
	uint8_t m_biosMode = 0;
};

#endif
