/* Reading the firmware's user table. */
#include <gtest/gtest.h>

#include <cstring>

#include "DriverConfigFixture.h"
#include "BiosTableBuilder.h"
#include "devices/deviceConfig/bios_info/user_info.h"

namespace {

class BiosUserInfoTest : public kvtest::DriverConfigTest
{
protected:
	void writeTable(const std::string &table) { dir.writeFile("proc/bios_info", table); }
	size_t read(_USER_INFO (&users)[BIOS_USER_MAX])
	{
		// users is zeroed first so that stale fields from an earlier read cannot satisfy later
		// checks.
		std::memset(users, 0, sizeof(users));
		size_t count = 0;
		EXPECT_EQ(get_bios_user_info(users, &count), 0);
		return count;
	}
};

// Records 0 to 2 always count, even empty record 1. Later records count only with bit 0x20 set:
// carol (0x20) and erin (0xFF) are kept, dave (0x10) is not. That makes 5.
TEST_F(BiosUserInfoTest, FirstThreeRecordsAlwaysCountTheRestWhenInUse)
{
	writeTable(kvtest::biosTable({{0, "root", 1, 0},
				      {2, "bob", 2, 0x10},
				      {3, "carol", 3, 0x20},
				      {5, "dave", 4, 0x10},
				      {9, "erin", 5, 0xFF}}));
	_USER_INFO users[BIOS_USER_MAX];
	ASSERT_EQ(read(users), 5u);
	EXPECT_STREQ(users[0].name, "root");
	EXPECT_STREQ(users[1].name, "");
	EXPECT_STREQ(users[2].name, "bob");
	EXPECT_EQ(users[2].flags, 0x10);
	EXPECT_STREQ(users[3].name, "carol");
	EXPECT_STREQ(users[4].name, "erin");
	EXPECT_EQ(users[4].flags, 0x30); /* only bits 4 and 5 are kept */
	EXPECT_EQ(users[4].bioId, 5);

	std::string name;
	std::vector<uint8_t> serial;
	// bio id 4 belonged to dave, whose record was skipped, so the lookup finds nothing.
	EXPECT_EQ(get_user_name_and_sn_by_bio_id(4, name, serial), COS_DEV_DATA_NOT_FOUND);
	ASSERT_EQ(get_user_name_and_sn_by_bio_id(3, name, serial), COS_OK);
	EXPECT_EQ(name, "carol");
	std::vector<uint8_t> expected;
	// The serial is checked as the 16 bytes 0x30 through 0x3F.
	for (int b = 0x30; b <= 0x3F; ++b)
		expected.push_back(static_cast<uint8_t>(b));
	EXPECT_EQ(serial, expected);
}

TEST_F(BiosUserInfoTest, NameFillingItsWholeFieldStaysBounded)
{
	std::string full(32, 'n');
	writeTable(kvtest::biosTable({{1, full, 7, 0}}) );
	std::string name;
	std::vector<uint8_t> serial;
	ASSERT_EQ(get_user_name_and_sn_by_bio_id(7, name, serial), COS_OK);
	// A 32-byte name with no terminator inside its field is read as exactly 32 characters, no
	// more.
	EXPECT_EQ(name, full);
}

TEST_F(BiosUserInfoTest, ShortTableReadsAsZeroPadded)
{
	// Keeping 40 bytes leaves only the start of record 0. Everything past the end reads as zeros,
	// so bioId is 0, while the first three records still count.
	writeTable(kvtest::biosTable({{0, "alice", 9, 0}}).substr(0, 40));
	_USER_INFO users[BIOS_USER_MAX];
	ASSERT_EQ(read(users), 3u);
	EXPECT_STREQ(users[0].name, "alice");
	EXPECT_EQ(users[0].bioId, 0); /* beyond the short file */
	// Even with no data at all, parse_bios_user_info reports the three fixed records.
	EXPECT_EQ(parse_bios_user_info(nullptr, 0, users), 3u);
}

TEST_F(BiosUserInfoTest, MissingTableIsRetriedThreeTimesASecondApart)
{
	_USER_INFO users[BIOS_USER_MAX];
	size_t count = 0;
	EXPECT_EQ(get_bios_user_info(users, &count), 2);
	// A missing table is retried with three sleeps of 1,000,000 each, a second apart as the test
	// name states, before returning 2. Name lookups then report COS_FILE_NOT_FOUND.
	EXPECT_EQ(clock.sleeps(), (std::vector<uint64_t>{1000000, 1000000, 1000000}));
	std::string name;
	std::vector<uint8_t> serial;
	EXPECT_EQ(get_user_name_and_sn_by_bio_id(1, name, serial), COS_FILE_NOT_FOUND);
}

} /* namespace */
