/* A system user's firmware-enrolled finger, from uid to device slot. */
#include <gtest/gtest.h>

#include <unistd.h>

#include "BiosTableBuilder.h"
#include "DriverConfigFixture.h"
#include "devices/deviceConfig/bios_info/BiosFingerLookup.h"

namespace {

class BiosFingerLookupTest : public kvtest::DriverConfigTest
{
protected:
	void SetUp() override
	{
		DriverConfigTest::SetUp();
		// bio id 3 belongs to the firmware record named alice, and the password file maps uid 1000
		// to that name. uid 1001 has a login but no firmware record.
		dir.writeFile("proc/bios_info",
			      kvtest::biosTable({{0, "root", 1, 0}, {1, "alice", 3, 0}}));
		dir.writeFile("etc/passwd", "root:x:0:0::/root:/bin/sh\n"
					    "alice:x:1000:1000::/home/alice:/bin/sh\n"
					    "bob:x:1001:1001::/home/bob:/bin/sh\n");
	}

	DevConfigAll *loadWith(const char *biosFingers)
	{
		std::string text = kvtest::baseConfigJson();
		if (biosFingers)
			text.insert(text.rfind('}'), std::string(", \"bios_fingers\": ") + biosFingers);
		writeConfig(text);
		DevConfigAll *config = nullptr;
		EXPECT_EQ(load(&config), COS_OK);
		return config;
	}

	// index builds a device record that names a slot by number instead of carrying template data.
	static _COSAPI_FPRecord index(uint64_t slot)
	{
		_COSAPI_FPRecord r{};
		r.kind = COSAPI_FPDATA_INDEX;
		r.index = slot;
		return r;
	}
};

TEST_F(BiosFingerLookupTest, UserFindsTheSlotTheFirmwareGaveHerFinger)
{
	DevConfigAll *config = loadWith("[{\"finger_id\": 3, \"user_type\": \"common\"}]");
	ASSERT_NE(config, nullptr);
	const DevConfigBIOSFinger::userDetail *finger = nullptr;
	// findUserFinger goes from uid to login name through the password file, then to the configured
	// finger whose firmware user has that name. finger points into config.
	ASSERT_EQ(BiosFingerLookup::findUserFinger(1000, *config, &finger), COS_OK);
	ASSERT_NE(finger, nullptr);
	EXPECT_EQ(finger->fingerId, 3u);

	_COSAPI_FPRecord device[] = {index(0), index(3), index(4)};
	uint8_t serial[32] = {0}; /* differs from the table's fixed serial: still accepted */
	_COSAPI_FPRecord out{};
	// Among slots 0, 3 and 4, the chosen record is the one whose index equals fingerId, here 3. A
	// serial differing from the table's does not block the match.
	ASSERT_EQ(BiosFingerLookup::matchDeviceRecord(*finger, device, 3, serial, sizeof(serial),
						      &out),
		  COS_OK);
	EXPECT_EQ(out.kind, COSAPI_FPDATA_INDEX);
	EXPECT_EQ(out.index, 3u);
	/* The slot of the finger id itself, not a neighbour. */
	_COSAPI_FPRecord exact[] = {index(0), index(3)};
	out = _COSAPI_FPRecord{};
	ASSERT_EQ(BiosFingerLookup::matchDeviceRecord(*finger, exact, 2, serial, 32, &out), COS_OK);
	EXPECT_EQ(out.index, 3u);
	_COSAPI_FPRecord neighbours[] = {index(2), index(4)};
	// Slots 2 and 4 lie either side of 3 but are never taken for it.
	EXPECT_EQ(BiosFingerLookup::matchDeviceRecord(*finger, neighbours, 2, serial, 32, &out),
		  COS_DEV_DATA_NOT_FOUND);

	// The count bounds the search: with 1 only slot 0 is seen, and with 0 nothing is, so both give
	// not found.
	EXPECT_EQ(BiosFingerLookup::matchDeviceRecord(*finger, device, 1, serial, 32, &out),
		  COS_DEV_DATA_NOT_FOUND);
	EXPECT_EQ(BiosFingerLookup::matchDeviceRecord(*finger, device, 0, serial, 32, &out),
		  COS_DEV_DATA_NOT_FOUND);
	_COSAPI_FPRecord templates[1] = {};
	templates[0].kind = COSAPI_FPDATA_DATA;
	// Records carrying template data rather than an index are refused as COS_NOT_SUPPORTED.
	EXPECT_EQ(BiosFingerLookup::matchDeviceRecord(*finger, templates, 1, serial, 32, &out),
		  COS_NOT_SUPPORTED);
}

TEST_F(BiosFingerLookupTest, LoginNameMatchesWhole)
{
	dir.writeFile("proc/bios_info", kvtest::biosTable({{0, "root", 1, 0},
							   {1, "alicex", 5, 0},
							   {2, "alice", 3, 0}}));
	// "alicex" owns finger 5 and is listed first in the configuration. A prefix match on the name
	// would return finger 5, not 3.
	DevConfigAll *config = loadWith("[{\"finger_id\": 5, \"user_type\": \"common\"},"
					" {\"finger_id\": 3, \"user_type\": \"common\"}]");
	ASSERT_NE(config, nullptr);
	const DevConfigBIOSFinger::userDetail *finger = nullptr;
	ASSERT_EQ(BiosFingerLookup::findUserFinger(1000, *config, &finger), COS_OK);
	EXPECT_EQ(finger->userName, "alice");
	EXPECT_EQ(finger->fingerId, 3u);
}

TEST_F(BiosFingerLookupTest, OtherUsersAndModesAreNotSupported)
{
	DevConfigAll *config = loadWith("[{\"finger_id\": 3, \"user_type\": \"common\"}]");
	ASSERT_NE(config, nullptr);
	const DevConfigBIOSFinger::userDetail *finger = nullptr;
	// uid 1001 has a login but no firmware user, and 4242 has no password line. Both give
	// COS_NOT_SUPPORTED; a null out pointer gives COS_ARGUMENTBAD.
	EXPECT_EQ(BiosFingerLookup::findUserFinger(1001, *config, &finger), COS_NOT_SUPPORTED);
	EXPECT_EQ(BiosFingerLookup::findUserFinger(4242, *config, &finger), COS_NOT_SUPPORTED);
	EXPECT_EQ(BiosFingerLookup::findUserFinger(1000, *config, nullptr), COS_ARGUMENTBAD);

	DevConfigAll *plain = loadWith(nullptr);
	ASSERT_NE(plain, nullptr);
	// Without bios_fingers, even a known user gets COS_NOT_SUPPORTED.
	EXPECT_EQ(BiosFingerLookup::findUserFinger(1000, *plain, &finger), COS_NOT_SUPPORTED);
}

} /* namespace */
