/* The firmware-enrolled mode as the configuration turns it on. */
#include <gtest/gtest.h>

#include "DriverConfigFixture.h"
#include "BiosTableBuilder.h"

namespace {

class BiosFingerConfigTest : public kvtest::DriverConfigTest
{
protected:
	const DevConfigBIOSFinger *loadWith(const char *biosFingers)
	{
		std::string text = kvtest::baseConfigJson();
		// rfind('}') finds the closing brace of the top-level object, so the key becomes its last
		// member. A null argument leaves the key out entirely.
		if (biosFingers)
			text.insert(text.rfind('}'), std::string(", \"bios_fingers\": ") + biosFingers);
		writeConfig(text);
		DevConfigAll *config = nullptr;
		EXPECT_EQ(load(&config), COS_OK);
		// The result points into the loaded tree, or is null if the load produced nothing.
		return config ? &config->getBiosFingers() : nullptr;
	}
};

// The key's presence alone turns the mode on: an empty array enables it with no users, while a
// missing key leaves it off.
TEST_F(BiosFingerConfigTest, KeyPresenceTurnsTheModeOn)
{
	const DevConfigBIOSFinger *absent = loadWith(nullptr);
	ASSERT_NE(absent, nullptr);
	EXPECT_FALSE(absent->isBiosMode());
	const DevConfigBIOSFinger *empty = loadWith("[]");
	ASSERT_NE(empty, nullptr);
	EXPECT_TRUE(empty->isBiosMode());
	EXPECT_TRUE(empty->getUsers().empty());
}

TEST_F(BiosFingerConfigTest, FingersTakeTheirUserFromTheFirmwareTable)
{
	dir.writeFile("proc/bios_info",
		      kvtest::biosTable({{0, "root", 1, 0}, {4, "alice", 3, 0x20}, {1, "sec", 6, 0},
					 {2, "audit", 7, 0}}));
	// Each finger_id is looked up as a bioId in the firmware table. Id 8 matches no record and is
	// dropped, leaving 5 of 6 in config order. Id 1 appears twice and is kept both times, each
	// with its own user_type.
	const DevConfigBIOSFinger *fingers = loadWith(
		"[{\"finger_id\": 3, \"user_type\": \"common\"},"
		" {\"finger_id\": 8, \"user_type\": \"root\"},"
		" {\"finger_id\": 1, \"user_type\": \"operator\"},"
		" {\"finger_id\": 6, \"user_type\": \"secadm\"},"
		" {\"finger_id\": 7, \"user_type\": \"auditadm\"},"
		" {\"finger_id\": 1, \"user_type\": \"root\"}]");
	ASSERT_NE(fingers, nullptr);
	EXPECT_TRUE(fingers->isBiosMode());
	ASSERT_EQ(fingers->getUsers().size(), 5u); /* bio id 8 is nobody's */
	EXPECT_EQ(fingers->getUsers()[0].fingerId, 3u);
	EXPECT_EQ(fingers->getUsers()[0].userName, "alice");
	EXPECT_EQ(fingers->getUsers()[0].userType, 4); /* common */
	EXPECT_EQ(fingers->getUsers()[0].serial.size(), 16u);
	EXPECT_EQ(fingers->getUsers()[1].userName, "root");
	// user_type strings map to codes: common 4, secadm 2, auditadm 3 and root 1. Any other string,
	// here "operator", becomes 0.
	EXPECT_EQ(fingers->getUsers()[1].userType, 0); /* anything else */
	EXPECT_EQ(fingers->getUsers()[2].userName, "sec");
	EXPECT_EQ(fingers->getUsers()[2].userType, 2); /* secadm */
	EXPECT_EQ(fingers->getUsers()[3].userName, "audit");
	EXPECT_EQ(fingers->getUsers()[3].userType, 3); /* auditadm */
	EXPECT_EQ(fingers->getUsers()[4].userType, 1); /* root */
}

TEST_F(BiosFingerConfigTest, MalformedEntriesTurnTheModeOffButLoad)
{
	// Each bad shape still loads, but turns the mode off: a string id, a missing user_type, a
	// non-object element, an object instead of an array, and a bare string.
	for (const char *bad : {"[{\"finger_id\": \"3\", \"user_type\": \"common\"}]",
				"[{\"finger_id\": 3}]", "[3]", "{}", "\"all\""}) {
		const DevConfigBIOSFinger *fingers = loadWith(bad);
		ASSERT_NE(fingers, nullptr) << bad;
		EXPECT_FALSE(fingers->isBiosMode()) << bad;
	}
}

} /* namespace */
