/* The framework's callback table in process: configure, discover, open,
 * enrol, verify, identify, search, list, clean and stop over a scripted
 * module, with the real framework library and its feature database. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "FakeFingerApi.h"
#include "PrivateDatabase.h"
#include "devices/DeviceManager.h"
#include "kvbio_bios_finger.h"
#include "kvbio_callbacks.h"
#include "kvbio_database.h"
#include "kvbio_rudaz.h"
#include "support/FakeClock.h"

namespace {

// One stored sample as the tests see it. Owner, index and name come from the database entry. Type
// and length come from the decoded record, and the slot is filled only for type 1 with a four-byte
// length. serialIsChipId holds when all 32 serial bytes equal the fake module's chip id and the
// marker is 1. A sample that does not decode keeps zeros and false.
struct Entry {
	int uid;
	int index;
	std::string name;
	uint64_t slot;
	uint8_t type;
	uint32_t length;
	bool serialIsChipId;
};

class DriverOpsTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// One element at /dev/kvtest0 lets discover find a device. Enrolment ids start at slot 0,
		// and the module holds at most 10 records. The two USB ids become configure's id table.
		kvtest::resetDatabase();
		api.elements.push_back(makeElement(7, "/dev/kvtest0"));
		CosTypeOptions &o = support.options();
		o.startEnrollIdValid = 1;
		o.startEnrollId = 0;
		o.maxTotalRecordCount = 10;
		support.config.usbIds = { { 0x1234, 0x0001, "one" }, { 0x1234, 0x0002, "two" } };
		manager = std::make_unique<DeviceManager>(api, support);
		// swapInstance returns the instance it replaced. TearDown puts that instance back.
		previous = DeviceManager::swapInstance(manager.get());
		dev = static_cast<bio_dev *>(calloc(1, sizeof(bio_dev)));
		conf = g_key_file_new();
		g_key_file_set_boolean(conf, "kvtest", "Enable", TRUE);
	}

	// The teardown undoes SetUp in reverse. The driver's record is released while this manager is
	// still the instance. Then the previous instance is restored, and only after that is this one
	// destroyed.
	void TearDown() override
	{
		ops_free(dev);
		free(dev);
		g_key_file_free(conf);
		DeviceManager::swapInstance(previous);
		manager.reset();
	}

	void openDevice()
	{
		// A successful open leaves 100 in both the result and the notice. The duplicate-check
		// cases below must not end with that value.
		ASSERT_EQ(0, ops_configure(dev, conf));
		ASSERT_EQ(1, ops_discover(dev));
		ASSERT_EQ(0, ops_open(dev));
		ASSERT_EQ(100, bio_get_ops_result(dev));
		ASSERT_EQ(100, bio_get_notify_mid(dev));
	}

	int enrol(int uid, int index, const char *name)
	{
		// The fake's enrolment answers in order: waiting, one good touch, done. Each call is
		// therefore a one-touch enrolment. The name is copied because ops_enroll takes a writable
		// pointer.
		api.enrollStates = { COS_DEV_WAITING, COS_DEV_FP_GOOD_FINGER, COS_OK };
		std::string copy(name);
		return ops_enroll(dev, ACTION_START, uid, index, &copy[0]);
	}

	std::vector<Entry> entries(int uid = -1)
	{
		std::vector<Entry> out;
		sqlite3 *db = bio_sto_connect_db();
		if (!db)
			return out;
		// uid -1 reads every owner. The connection is closed before the walk because the returned
		// list belongs to the caller and outlives it.
		feature_info *list = bio_sto_get_feature_info(db, uid, -1, nullptr, 0, -1);
		bio_sto_disconnect_db(db);
		for (feature_info *e = list; e; e = e->next) {
			for (feature_sample *s = e->sample; s; s = s->next) {
				unsigned char bytes[KV_FEATURE_DATA_SIZE];
				KvFeatureData data;
				Entry entry{ e->uid, e->index, e->index_name, 0, 0, 0, false };
				if (kvbio_decode_feature(s->data, bytes, data) == COS_OK) {
					entry.type = data.type;
					entry.length = data.length;
					// The slot is stored big-endian: data bytes 0, 0, 0, 7 give slot 7.
					if (data.type == 1 && data.length == 4)
						entry.slot = (uint64_t{ data.data[0] } << 24) |
							     (uint64_t{ data.data[1] } << 16) |
							     (uint64_t{ data.data[2] } << 8) | data.data[3];
					entry.serialIsChipId =
						memcmp(data.serial, api.info.chipId, 32) == 0 &&
						data.marker == 1;
				}
				out.push_back(entry);
			}
		}
		bio_sto_free_feature_info_list(list);
		return out;
	}

	/* Every stored sample's text, by owner and index, as the database
	 * holds it. */
	std::vector<std::string> sampleTexts()
	{
		std::vector<std::string> out;
		sqlite3 *db = bio_sto_connect_db();
		if (!db)
			return out;
		feature_info *list = bio_sto_get_feature_info(db, -1, -1, nullptr, 0, -1);
		bio_sto_disconnect_db(db);
		for (feature_info *e = list; e; e = e->next)
			for (feature_sample *s = e->sample; s; s = s->next)
				out.push_back(std::to_string(e->uid) + "/" + std::to_string(e->index) +
					      "/" + (s->data ? s->data : ""));
		bio_sto_free_feature_info_list(list);
		return out;
	}

	/* Puts one entry with one sample of the given text into the database,
	 * as another writer (or damage) would leave it. */
	void storeSample(int uid, int index, const char *name, const std::string &text)
	{
		storeSamples(uid, index, name, { text });
	}
	// Samples are numbered from 1 in the given order and linked through a tail pointer, which
	// keeps that order. The biotype and driver name come from dev, so ops_configure must already
	// have run, for example through openDevice.
	void storeSamples(int uid, int index, const char *name, const std::vector<std::string> &texts)
	{
		sqlite3 *db = bio_sto_connect_db();
		ASSERT_NE(nullptr, db);
		feature_info *info = bio_sto_new_feature_info(uid, dev->bioinfo.biotype,
							      dev->device_name, index,
							      const_cast<char *>(name));
		ASSERT_NE(nullptr, info);
		feature_sample **tail = &info->sample;
		for (size_t i = 0; i < texts.size(); ++i) {
			*tail = bio_sto_new_feature_sample(static_cast<int>(i + 1),
							   const_cast<char *>(texts[i].c_str()));
			tail = &(*tail)->next;
		}
		EXPECT_EQ(0, bio_sto_set_feature_info(db, info));
		bio_sto_free_feature_info_list(info);
		bio_sto_disconnect_db(db);
	}

	/* Drops the connection so the next open is a fresh one, which
	 * reconciles database and device. */
	void reopenFresh()
	{
		// The detach drops the connection, and the queued failing info answer makes open connect
		// anew. Only this detach-then-open path reconciles; a reopen without the detach does not.
		ops_detach(dev);
		api.infoResults = { COS_COMMUNICATE_FAIL };
		ASSERT_EQ(0, ops_open(dev));
	}

	// Keeps the driver's syslog output out of the test log.
	QuietSyslog quiet;
	// Records the driver's sleeps instead of waiting, so the tests can check each pause length in
	// microseconds.
	cosapi::test::FakeClock clock;
	FakeFingerApi api;
	FakeSupport support;
	std::unique_ptr<DeviceManager> manager;
	DeviceManager *previous = nullptr;
	bio_dev *dev = nullptr; /* the framework allocates it zeroed */
	GKeyFile *conf = nullptr;
};

// A non-null rename callback, put in the record before configure so the test can see configure
// clear that slot.
int renameStub(bio_dev *, int, int, char *)
{
	return 0;
}

TEST_F(DriverOpsTest, ConfigureFillsTheRecordAndFreeReleasesIt)
{
	/* bio, storage, feature, verification, identification, bus: each a
	 * member of its framework enumeration, no two alike */
	const uint8_t codes[6] = { 4, 2, 1, 3, 0, 101 };
	// The six codes are written in the order of the comment above. They come back as the bioinfo
	// fields below, for example 4 as BioT_VoicePrint and 101 as BusT_Other.
	memcpy(support.config.typeCodes, codes, sizeof(codes));
	/* What the framework's record may hold before. */
	dev->ops_feature_rename = renameStub;
	// Stale values 5, 6 and 7 show that configure resets the status, result and notice to 0.
	bio_set_dev_status(dev, 5);
	bio_set_ops_result(dev, 6);
	bio_set_notify_mid(dev, 7);
	ASSERT_EQ(0, ops_configure(dev, conf));
	EXPECT_STREQ("kvtest", dev->device_name);
	EXPECT_STREQ("KV test module", dev->full_name);
	EXPECT_EQ(1, dev->enable);
	EXPECT_EQ(0, dev->drv_api_version.major);
	EXPECT_EQ(10, dev->drv_api_version.minor);
	EXPECT_EQ(2, dev->drv_api_version.function);
	EXPECT_EQ(BioT_VoicePrint, dev->bioinfo.biotype);
	EXPECT_EQ(StoT_Mix, dev->bioinfo.stotype);
	EXPECT_EQ(EigT_Eigenvalue, dev->bioinfo.eigtype);
	EXPECT_EQ(VerT_Other, dev->bioinfo.vertype);
	EXPECT_EQ(IdT_Hardware, dev->bioinfo.idtype);
	EXPECT_EQ(BusT_Other, dev->bioinfo.bustype);
	EXPECT_EQ(0, bio_get_dev_status(dev));
	EXPECT_EQ(0, bio_get_ops_result(dev));
	EXPECT_EQ(0, bio_get_notify_mid(dev));
	ASSERT_NE(nullptr, dev->usb_info.id_table);
	// The two configured USB ids come first in the table, and a zeroed entry with a null
	// description ends it.
	EXPECT_EQ(0x1234, dev->usb_info.id_table[1].idVendor);
	EXPECT_EQ(0x0002, dev->usb_info.id_table[1].idProduct);
	EXPECT_STREQ("two", dev->usb_info.id_table[1].description);
	EXPECT_EQ(0, dev->usb_info.id_table[2].idVendor);
	EXPECT_EQ(nullptr, dev->usb_info.id_table[2].description);
	/* The callback table, slot by slot. */
	EXPECT_EQ(&ops_configure, dev->ops_configure);
	EXPECT_EQ(&ops_driver_init, dev->ops_driver_init);
	EXPECT_EQ(&ops_free, dev->ops_free);
	EXPECT_EQ(&ops_discover, dev->ops_discover);
	EXPECT_EQ(&ops_open, dev->ops_open);
	EXPECT_EQ(&ops_close, dev->ops_close);
	EXPECT_EQ(nullptr, dev->ops_capture);
	EXPECT_EQ(&ops_enroll, dev->ops_enroll);
	EXPECT_EQ(&ops_verify, dev->ops_verify);
	EXPECT_EQ(&ops_identify, dev->ops_identify);
	EXPECT_EQ(&ops_search, dev->ops_search);
	EXPECT_EQ(&ops_clean, dev->ops_clean);
	EXPECT_EQ(&ops_get_feature_list, dev->ops_get_feature_list);
	EXPECT_EQ(nullptr, dev->ops_feature_rename);
	EXPECT_EQ(&ops_stop_by_user, dev->ops_stop_by_user);
	EXPECT_EQ(&ops_get_dev_status_mesg, dev->ops_get_dev_status_mesg);
	EXPECT_EQ(&ops_get_ops_result_mesg, dev->ops_get_ops_result_mesg);
	EXPECT_EQ(&ops_get_notify_mid_mesg, dev->ops_get_notify_mid_mesg);
	EXPECT_EQ(&ops_attach, dev->ops_attach);
	EXPECT_EQ(&ops_detach, dev->ops_detach);
	// Init succeeds, and the status and result messages are left to the framework (null).
	EXPECT_EQ(0, dev->ops_driver_init(dev));
	EXPECT_EQ(nullptr, dev->ops_get_dev_status_mesg(dev));
	EXPECT_EQ(nullptr, dev->ops_get_ops_result_mesg(dev));
	/* Closing only passes through its own status. */
	dev->ops_close(dev);
	EXPECT_EQ(0, bio_get_dev_status(dev));
	// ops_free clears the name and the id table, so a later configure starts from an empty record.
	ops_free(dev);
	EXPECT_EQ(nullptr, dev->device_name);
	EXPECT_EQ(nullptr, dev->usb_info.id_table);

	/* The enable flag is the framework's answer for the configuration. */
	g_key_file_set_boolean(conf, "kvtest", "Enable", FALSE);
	ASSERT_EQ(0, ops_configure(dev, conf));
	EXPECT_EQ(0, dev->enable);
}

TEST_F(DriverOpsTest, ConfigureRefusesUnusableBuses)
{
	// The serial bus with no configured path is refused.
	support.config.hardwareType = DriverSettings::Uart;
	EXPECT_EQ(-1, ops_configure(dev, conf));
	/* The serial path field holds 1023 characters and a terminator. */
	support.config.uartPaths = { std::string(1024, 'p') };
	EXPECT_EQ(-1, ops_configure(dev, conf));
	support.config.uartPaths = { std::string(1023, 'p') };
	EXPECT_EQ(0, ops_configure(dev, conf));
	// The 1023-character path is kept whole, with no truncation.
	EXPECT_EQ(1023u, strnlen(dev->serial_info.path, sizeof(dev->serial_info.path)));
	support.config.hardwareType = DriverSettings::Invalid;
	// Releases the previous successful configure before the invalid bus type is tried.
	ops_free(dev);
	EXPECT_EQ(-1, ops_configure(dev, conf));
}

TEST_F(DriverOpsTest, DiscoverReportsTheFoundDeviceAndItsSerialPath)
{
	support.config.hardwareType = DriverSettings::Uart;
	support.config.uartPaths = { "/dev/kvtest9", "/dev/kvtest0" };
	ASSERT_EQ(0, ops_configure(dev, conf));
	// Configure puts the first configured path in the record; discover then replaces it with the
	// one present.
	EXPECT_STREQ("/dev/kvtest9", dev->serial_info.path);
	EXPECT_EQ(1, ops_discover(dev));
	/* The configured path that is present, not merely the first one. */
	EXPECT_STREQ("/dev/kvtest0", dev->serial_info.path);
	// With no elements, discover finds nothing and returns 0.
	api.elements.clear();
	EXPECT_EQ(0, ops_discover(dev));
}

TEST_F(DriverOpsTest, EachOperationShowsItsBusyStatusWhileTheDeviceWorks)
{
	std::vector<int> seen;
	// The connect hook sees what open shows while it connects: status 101 and notice 1091.
	api.onConnect = [&]() {
		seen.push_back(bio_get_dev_status(dev));
		seen.push_back(bio_get_notify_mid(dev));
	};
	openDevice();
	EXPECT_EQ((std::vector<int>{ 101, 1091 }), seen);
	api.onConnect = nullptr;

	// first() gives -1 when the hook never ran, so a missing call fails the comparison instead of
	// reading an empty vector.
	auto first = [&seen]() { return seen.empty() ? -1 : seen.front(); };
	auto record = [&]() { seen.push_back(bio_get_dev_status(dev)); };
	seen.clear();
	api.onEnrollStart = record;
	ASSERT_EQ(0, enrol(1000, 0, "f1"));
	api.onEnrollStart = nullptr;
	EXPECT_EQ(201, first());

	seen.clear();
	api.onList = record;
	feature_info *list = ops_get_feature_list(dev, ACTION_START, 1000, 0, -1);
	bio_sto_free_feature_info_list(list);
	EXPECT_EQ(801, first());
	seen.clear();
	// onList is still set, so clean's first reach into the list hook records its status, 701.
	EXPECT_EQ(0, ops_clean(dev, ACTION_START, 1000, 0, -1));
	EXPECT_EQ(701, first());
}

TEST_F(DriverOpsTest, DataCallsBeforeOpenFailWithoutTouchingTheDevice)
{
	// Only configure ran, so there is no connection. Each data call fails with its own code: x02
	// for enrol, verify, identify and search, and 701/801 for clean and list. The fake's connect
	// count stays 0. A stop with nothing running still returns 0.
	ASSERT_EQ(0, ops_configure(dev, conf));
	char name[] = "f";
	EXPECT_EQ(-1, ops_enroll(dev, ACTION_START, 1000, 0, name));
	EXPECT_EQ(202, bio_get_ops_result(dev));
	EXPECT_EQ(-1, ops_verify(dev, ACTION_START, 1000, 0));
	EXPECT_EQ(302, bio_get_ops_result(dev));
	EXPECT_EQ(-1, ops_identify(dev, ACTION_START, 1000, 0, -1));
	EXPECT_EQ(402, bio_get_ops_result(dev));
	EXPECT_EQ(nullptr, ops_search(dev, ACTION_START, 1000, 0, -1));
	EXPECT_EQ(602, bio_get_ops_result(dev));
	EXPECT_EQ(-1, ops_clean(dev, ACTION_START, 1000, 0, -1));
	EXPECT_EQ(701, bio_get_ops_result(dev));
	EXPECT_EQ(nullptr, ops_get_feature_list(dev, ACTION_START, 1000, 0, -1));
	EXPECT_EQ(801, bio_get_ops_result(dev));
	EXPECT_EQ(0, ops_stop_by_user(dev, 0));
	EXPECT_EQ(0, api.connects.load());
}

TEST_F(DriverOpsTest, EnrolStoresOneSampleThatVerifyIdentifySearchAndListFind)
{
	openDevice();
	ASSERT_EQ(0, enrol(1000, 0, "f1"));
	EXPECT_EQ(200, bio_get_ops_result(dev));
	EXPECT_EQ(200, bio_get_notify_mid(dev));
	std::vector<Entry> stored = entries();
	ASSERT_EQ(1u, stored.size());
	EXPECT_EQ(1000, stored[0].uid);
	EXPECT_EQ("f1", stored[0].name);
	EXPECT_EQ(1, stored[0].type);
	EXPECT_EQ(4u, stored[0].length);
	// Slot 0, because enrolment ids start at 0 and the module is empty.
	EXPECT_EQ(0u, stored[0].slot);
	EXPECT_TRUE(stored[0].serialIsChipId);

	// The fake matches slot 0. The state lists decide whether each check ends with a match or with
	// no match.
	api.matchIndex = 0;
	api.verifyStates = { COS_DEV_WAITING, COS_OK };
	EXPECT_EQ(0, ops_verify(dev, ACTION_START, 1000, 0));
	EXPECT_EQ(300, bio_get_ops_result(dev));
	api.verifyStates = { COS_DEV_WAITING, COS_DEV_FP_COMMON_ERROR };
	EXPECT_EQ(-1, ops_verify(dev, ACTION_START, 1000, 0));
	EXPECT_EQ(301, bio_get_ops_result(dev));
	/* Only the asked index or range counts. */
	api.verifyStates = { COS_OK };
	EXPECT_EQ(-1, ops_verify(dev, ACTION_START, 1000, 5));
	EXPECT_EQ(302, bio_get_ops_result(dev));
	api.verifyStates = { COS_OK };
	EXPECT_EQ(-1, ops_identify(dev, ACTION_START, 1000, 3, 5));
	EXPECT_EQ(402, bio_get_ops_result(dev));
	api.verifyStates = { COS_OK };
	EXPECT_EQ(nullptr, ops_search(dev, ACTION_START, 1000, 3, 5));
	EXPECT_EQ(602, bio_get_ops_result(dev));
	// An empty range is not an error for the list: it returns null with the success code 800.
	EXPECT_EQ(nullptr, ops_get_feature_list(dev, ACTION_START, 1000, 3, 5));
	EXPECT_EQ(800, bio_get_ops_result(dev));

	api.verifyStates = { COS_OK };
	// Identify with uid -1 returns the owner of the matched entry.
	EXPECT_EQ(1000, ops_identify(dev, ACTION_START, -1, 0, -1));
	EXPECT_EQ(400, bio_get_ops_result(dev));
	api.verifyStates = { COS_DEV_FP_COMMON_ERROR };
	EXPECT_EQ(-1, ops_identify(dev, ACTION_START, -1, 0, -1));
	EXPECT_EQ(401, bio_get_ops_result(dev));

	api.verifyStates = { COS_OK };
	feature_info *found = ops_search(dev, ACTION_START, 1000, 0, -1);
	ASSERT_NE(nullptr, found);
	EXPECT_EQ(0, found->index);
	EXPECT_EQ(nullptr, found->next);
	EXPECT_EQ(600, bio_get_ops_result(dev));
	bio_sto_free_feature_info_list(found);

	feature_info *list = ops_get_feature_list(dev, ACTION_START, 1000, 0, -1);
	ASSERT_NE(nullptr, list);
	EXPECT_STREQ("f1", list->index_name);
	EXPECT_EQ(800, bio_get_ops_result(dev));
	bio_sto_free_feature_info_list(list);

	// Cleaning removes the database entry and also the module's slot.
	EXPECT_EQ(0, ops_clean(dev, ACTION_START, 1000, 0, -1));
	EXPECT_EQ(700, bio_get_ops_result(dev));
	EXPECT_TRUE(entries().empty());
	EXPECT_TRUE(api.slots.empty());
}

TEST_F(DriverOpsTest, FailedDatabaseWriteFailsTheEnrolmentAndFreesTheSlot)
{
	openDevice();
	// The store fails after the module has enrolled. The enrolment must then fail with 202 and
	// give the slot back, leaving neither side holding it.
	ASSERT_TRUE(kvtest::setDatabaseReadOnly(true));
	EXPECT_EQ(-1, enrol(1000, 0, "f1"));
	ASSERT_TRUE(kvtest::setDatabaseReadOnly(false));
	EXPECT_EQ(202, bio_get_ops_result(dev));
	EXPECT_TRUE(api.slots.empty());
	EXPECT_TRUE(entries().empty());
}

TEST_F(DriverOpsTest, PerUserLimitCountsOnlyThatUsersEntries)
{
	// Only one record is allowed per user. User 1001's first enrolment still succeeds, and user
	// 1000's second one is refused before any start reaches the module, so enrollTargets does not
	// grow.
	support.options().maxUserRecordCount = 1;
	openDevice();
	ASSERT_EQ(0, enrol(1000, 0, "a"));
	ASSERT_EQ(0, enrol(1001, 0, "b"));
	size_t starts = api.enrollTargets.size();
	const std::vector<uint64_t> before = clock.sleeps();
	EXPECT_EQ(-1, enrol(1000, 1, "c"));
	EXPECT_EQ(202, bio_get_ops_result(dev));
	EXPECT_EQ(1043, bio_get_notify_mid(dev));
	EXPECT_EQ(starts, api.enrollTargets.size());
	/* The notice stays a second before the result. */
	const std::vector<uint64_t> after = clock.sleeps();
	// Exactly one pause of 1,000,000 microseconds follows the refusal, and notice 1043 stays up
	// during it.
	EXPECT_EQ((std::vector<uint64_t>{ 1000000 }),
		  std::vector<uint64_t>(after.begin() + before.size(), after.end()));
}

TEST_F(DriverOpsTest, FreshOpenReconcilesDatabaseAndDeviceBothWays)
{
	openDevice();
	ASSERT_EQ(0, enrol(1000, 0, "kept"));
	ASSERT_EQ(0, enrol(1000, 1, "lost"));
	/* The module lost slot 1 and holds slot 5 that nothing refers to. */
	api.slots = { 0, 5 };
	ops_detach(dev);
	api.infoResults = { COS_COMMUNICATE_FAIL };
	ASSERT_EQ(0, ops_open(dev));
	std::vector<Entry> stored = entries();
	ASSERT_EQ(1u, stored.size());
	EXPECT_EQ("kept", stored[0].name);
	EXPECT_EQ((std::vector<uint64_t>{ 0 }), api.slots);
}

TEST_F(DriverOpsTest, UnreadableDatabaseDeletesNothingOnTheDevice)
{
	openDevice();
	ASSERT_EQ(0, enrol(1000, 0, "kept"));
	{
		// Overwrites the framework's database file with bytes that are not a database.
		int fd = open("/var/lib/biometric-auth/biometric.db", O_WRONLY | O_TRUNC);
		ASSERT_GE(fd, 0);
		const char junk[] = "this is not a database at all, not even close..........";
		ASSERT_EQ(static_cast<ssize_t>(sizeof(junk)), write(fd, junk, sizeof(junk)));
		close(fd);
	}
	ops_detach(dev);
	api.infoResults = { COS_COMMUNICATE_FAIL };
	ASSERT_EQ(0, ops_open(dev));
	// An unreadable database is not treated as an empty one, so slot 0 stays on the module.
	EXPECT_EQ((std::vector<uint64_t>{ 0 }), api.slots);
}

/* A stored record laid out by hand: marker, device word, serial, type,
 * length, then the data (an index big-endian), zero to the record's end. */
std::vector<unsigned char> featureBytes(uint32_t marker, uint8_t type, uint32_t length,
					uint32_t slot, unsigned char serialByte)
{
	// The layout is: marker little-endian at bytes 0 to 3, the device word at 4 to 7 (left zero),
	// the serial at 8 to 39, the type at 40, the length little-endian at 41 to 44, and the slot
	// big-endian at 45 to 48. Slot 7, for example, gives bytes 45 to 48 of 0, 0, 0, 7.
	std::vector<unsigned char> b(KV_FEATURE_DATA_SIZE, 0);
	auto le32 = [&b](size_t at, uint32_t v) {
		for (int i = 0; i < 4; ++i)
			b[at + i] = static_cast<unsigned char>(v >> (8 * i));
	};
	le32(0, marker);
	memset(&b[8], serialByte, 32);
	b[40] = type;
	le32(41, length);
	for (int i = 0; i < 4; ++i)
		b[45 + i] = static_cast<unsigned char>(slot >> (24 - 8 * i));
	return b;
}

std::string base64(const std::vector<unsigned char> &bytes, size_t count)
{
	// Four characters for each started group of three bytes, plus the terminator. Encoding 45
	// bytes, for example, gives 15 groups, 60 characters and one more byte. The count allows
	// encoding only a prefix, which builds the truncated records.
	std::vector<char> text((count + 2) / 3 * 4 + 1, '\0');
	bio_base64_encode(const_cast<unsigned char *>(bytes.data()), text.data(),
			  static_cast<int>(count));
	return text.data();
}

std::string base64(const std::vector<unsigned char> &bytes)
{
	return base64(bytes, bytes.size());
}

constexpr unsigned char kChipId = 0xC1; /* the fake module's chip id byte */

TEST_F(DriverOpsTest, EnrolledIndexIsStoredAsOneSampleOfTheFixedRecord)
{
	// The entry's biotype below, 3, comes from this configured code.
	support.config.typeCodes[0] = 3; /* the driver record's biometric type */
	api.info.featureWord = 0x11223344;
	openDevice();
	// Slots 0 to 6 are taken on the module. Index 4 is therefore stored with slot 7, which is why
	// byte 48 is expected to hold 7.
	api.slots = { 0, 1, 2, 3, 4, 5, 6 };
	ASSERT_EQ(0, enrol(1000, 4, "seven"));
	sqlite3 *db = bio_sto_connect_db();
	ASSERT_NE(nullptr, db);
	feature_info *list = bio_sto_get_feature_info(db, -1, -1, nullptr, 0, -1);
	bio_sto_disconnect_db(db);
	ASSERT_NE(nullptr, list);
	EXPECT_EQ(nullptr, list->next);
	EXPECT_EQ(1000, list->uid);
	EXPECT_EQ(3, list->biotype);
	EXPECT_STREQ("kvtest", list->driver);
	EXPECT_EQ(4, list->index);
	EXPECT_STREQ("seven", list->index_name);
	ASSERT_NE(nullptr, list->sample);
	EXPECT_EQ(nullptr, list->sample->next);
	EXPECT_EQ(1, list->sample->no);
	/* 30,765 bytes in base64. */
	ASSERT_EQ(41020u, strlen(list->sample->data));
	// Three spare bytes give the decode room beyond the record. They are dropped before the
	// comparison.
	std::vector<unsigned char> bytes(KV_FEATURE_DATA_SIZE + 3, 0xEE);
	EXPECT_EQ(static_cast<int>(KV_FEATURE_DATA_SIZE),
		  bio_base64_decode(list->sample->data, bytes.data()));
	bio_sto_free_feature_info_list(list);
	std::vector<unsigned char> expected(KV_FEATURE_DATA_SIZE, 0);
	// Marker 1 little-endian, then the feature word 0x11223344 little-endian as 44 33 22 11.
	const unsigned char head[] = { 1, 0, 0, 0, 0x44, 0x33, 0x22, 0x11 };
	memcpy(&expected[0], head, sizeof(head));
	memset(&expected[8], kChipId, 32); /* the chip id serves as serial */
	expected[40] = 1;
	// The record holds type 1 with a length of 4, little-endian.
	expected[41] = 4;
	expected[48] = 7;
	bytes.resize(KV_FEATURE_DATA_SIZE);
	EXPECT_EQ(expected, bytes);
}

TEST_F(DriverOpsTest, ReadsSearchesAndCleansOnlyTheEntriesAsked)
{
	openDevice();
	ASSERT_EQ(0, enrol(1000, 0, "f0"));
	ASSERT_EQ(0, enrol(1000, 1, "f1"));
	/* An entry whose first sample is no record of ours, its second slot 2. */
	storeSamples(1000, 2, "f2",
		     { "AAAA", base64(featureBytes(1, 1, 4, 2, kChipId)) });
	api.slots = { 0, 1, 2 };

	/* A search that matched slots 2 and 1 gives their entries, in the
	 * database's order. */
	api.matchIndex = 1;
	// The results follow the database order, f1 then f2, and not the order of the match.
	api.matchCount = 2;
	api.verifyStates = { COS_OK };
	feature_info *found = ops_search(dev, ACTION_START, 1000, 0, -1);
	ASSERT_NE(nullptr, found);
	EXPECT_STREQ("f1", found->index_name);
	ASSERT_NE(nullptr, found->next);
	EXPECT_STREQ("f2", found->next->index_name);
	EXPECT_EQ(nullptr, found->next->next);
	bio_sto_free_feature_info_list(found);

	/* A finger whose slot the device lost has nothing to verify against. */
	api.slots = { 0, 2 };
	_COSAPI_FPRecord *list = nullptr;
	// Starting at 9 shows that the call writes the count.
	size_t count = 9;
	// Index 1's slot is gone from the module, so the read fails and leaves the list null.
	EXPECT_EQ(COS_DEV_DATA_NOT_FOUND, kvbio_db_read_single(dev, 1000, 1, &list, &count));
	EXPECT_EQ(nullptr, list);
	// The broken first sample is skipped, and only the slot-2 record is read.
	ASSERT_EQ(COS_OK, kvbio_db_read_single(dev, 1000, 2, &list, &count));
	ASSERT_EQ(1u, count);
	EXPECT_EQ(2u, list[0].index);
	FingerDevice::freeFPList(list, count);

	/* Cleaning index 1 leaves the others. */
	EXPECT_EQ(0, ops_clean(dev, ACTION_START, 1000, 1, 1));
	std::vector<Entry> stored = entries();
	// entries() gives one item per sample, so f2 counts twice.
	ASSERT_EQ(3u, stored.size()); /* f0, and f2's two samples */
	EXPECT_EQ("f0", stored[0].name);
	EXPECT_EQ("f2", stored[1].name);
}

TEST_F(DriverOpsTest, SamplesOfAnotherSerialMatchNothingWhenBoundToIt)
{
	// With the serial binding on, only records carrying the module's own serial count.
	support.options().snBinding = 1;
	openDevice();
	ASSERT_EQ(0, enrol(1000, 0, "own"));
	/* Slot 5 in the same layout, but written for another module; slot 6
	 * for a module whose serial differs in its last byte only. */
	storeSample(1000, 1, "other", base64(featureBytes(1, 1, 4, 5, 0x77)));
	std::vector<unsigned char> lastByte = featureBytes(1, 1, 4, 6, kChipId);
	// Byte 8 + 31 is the last serial byte.
	lastByte[8 + 31] = 0x77;
	storeSample(1000, 2, "last", base64(lastByte));
	api.slots = { 0, 5, 6 };

	feature_info *list = ops_get_feature_list(dev, ACTION_START, 1000, 0, -1);
	ASSERT_NE(nullptr, list);
	ASSERT_NE(nullptr, list->next);
	EXPECT_STREQ("own", list->index_name);
	EXPECT_EQ(std::string("other_无效指纹"), list->next->index_name);
	ASSERT_NE(nullptr, list->next->next);
	EXPECT_EQ(std::string("last_无效指纹"), list->next->next->index_name);
	bio_sto_free_feature_info_list(list);
	size_t count = 9;
	// Neither foreign-serial entry in indices 1 to 2 gives a record. Only the count is asked for,
	// so the list argument is null.
	ASSERT_EQ(COS_OK, kvbio_db_read_range(dev, 1000, 1, 2, nullptr, &count));
	EXPECT_EQ(0u, count);

	/* Neither does the entry stay, nor does it keep slot 5 on the module. */
	reopenFresh();
	std::vector<Entry> stored = entries();
	ASSERT_EQ(1u, stored.size());
	EXPECT_EQ("own", stored[0].name);
	// Reconciliation drops both foreign entries and clears slots 5 and 6 from the module.
	EXPECT_EQ((std::vector<uint64_t>{ 0 }), api.slots);
}

TEST_F(DriverOpsTest, MalformedSamplesAreRefusedAndLeftInPlace)
{
	const std::string good = base64(featureBytes(1, 1, 4, 0, kChipId));
	std::string notBase64 = good;
	// '!' is outside the base64 alphabet.
	notBase64[100] = '!';
	const struct {
		const char *name;
		std::string text;
	} cases[] = {
		{ "empty", "" },
		{ "three characters", "AAA" },
		{ "three zero bytes", "AAAA" },
		{ "not whole groups", good.substr(0, good.size() - 1) },
		{ "not base64", notBase64 },
		{ "marker 0", base64(featureBytes(0, 1, 4, 0, kChipId)) },
		{ "marker 2", base64(featureBytes(2, 1, 4, 0, kChipId)) },
		{ "type 0", base64(featureBytes(1, 0, 4, 0, kChipId)) },
		{ "type 3", base64(featureBytes(1, 3, 4, 0, kChipId)) },
		{ "type 200", base64(featureBytes(1, 200, 4, 0, kChipId)) },
		{ "index of 3 bytes", base64(featureBytes(1, 1, 3, 0, kChipId)) },
		{ "index of 5 bytes", base64(featureBytes(1, 1, 5, 0, kChipId)) },
		{ "empty template", base64(featureBytes(1, 2, 0, 0, kChipId)) },
		{ "template past the payload",
		  base64(featureBytes(1, 2, KV_FEATURE_PAYLOAD_SIZE + 1, 0, kChipId)) },
		{ "header without its data", base64(featureBytes(1, 1, 4, 0, kChipId), 45) },
		{ "part of a header", base64(featureBytes(1, 1, 4, 0, kChipId), 30) },
	};
	openDevice();
	api.slots = { 0 };
	int index = 0;
	// Each case gets its own index, from 0 upward, in table order. The list below is expected in
	// that same order.
	for (const auto &c : cases)
		storeSample(1000, index++, c.name, c.text);
	const std::vector<std::string> before = sampleTexts();
	ASSERT_EQ(std::size(cases), before.size());

	/* None of them is a record: nothing to verify against, every one
	 * marked in the list. */
	size_t count = 9;
	// Every malformed case names slot 0 or decodes to nothing, and still none counts as a record.
	ASSERT_EQ(COS_OK, kvbio_db_read_range(dev, 1000, 0, -1, nullptr, &count));
	EXPECT_EQ(0u, count);
	feature_info *list = ops_get_feature_list(dev, ACTION_START, 1000, 0, -1);
	index = 0;
	for (feature_info *e = list; e; e = e->next, ++index)
		EXPECT_EQ(std::string(cases[index].name) + "_无效指纹", e->index_name);
	EXPECT_EQ(static_cast<int>(std::size(cases)), index);
	bio_sto_free_feature_info_list(list);

	/* Reconciliation acts on neither side: the entries stay as they were,
	 * and the slot one of them may have meant stays on the module. */
	reopenFresh();
	// The texts must stay byte for byte, and slot 0 stays even though several cases name it.
	EXPECT_EQ(before, sampleTexts());
	EXPECT_EQ((std::vector<uint64_t>{ 0 }), api.slots);

	/* The well-formed sample beside them is read as before. */
	storeSample(1000, 99, "good", good);
	ASSERT_EQ(COS_OK, kvbio_db_read_range(dev, 1000, 0, -1, nullptr, &count));
	EXPECT_EQ(1u, count);
}

TEST_F(DriverOpsTest, ReopenWithALiveConnectionDoesNotReconcile)
{
	openDevice();
	// Slot 3 has no entry. It survives because an open on a live connection does not reconcile.
	api.slots = { 3 };
	ASSERT_EQ(0, ops_open(dev));
	EXPECT_EQ((std::vector<uint64_t>{ 3 }), api.slots);
	/* Nor does reconnecting the same device without a detach. */
	api.infoResults = { COS_COMMUNICATE_FAIL };
	int connects = api.connects.load();
	ASSERT_EQ(0, ops_open(dev));
	// The failed probe makes open connect once more, but without a detach there is still no
	// reconciliation.
	EXPECT_EQ(connects + 1, api.connects.load());
	EXPECT_EQ((std::vector<uint64_t>{ 3 }), api.slots);
}

TEST_F(DriverOpsTest, CONCURRENCY_StopDuringEnrolmentStoresNothing)
{
	openDevice();
	// Every later poll answers "waiting", so the enrolment never ends by itself.
	api.enrollFallback = COS_DEV_WAITING;
	int result = 0;
	std::thread worker([&]() {
		char name[] = "f1";
		result = ops_enroll(dev, ACTION_START, 1000, 0, name);
	});
	// Waits for three polls, so the stop lands while the enrolment is running.
	while (api.enrollPolls.load() < 3)
		std::this_thread::yield();
	EXPECT_EQ(0, ops_stop_by_user(dev, 0));
	worker.join();
	EXPECT_EQ(-1, result);
	// A stop gives 203, and nothing is stored.
	EXPECT_EQ(203, bio_get_ops_result(dev));
	EXPECT_TRUE(entries().empty());
}

/* Ends of an enrolment inside its duplicate check, where the device side
 * makes no final call: the framework must still see how it ended, never
 * the success that the open left behind. */
struct CheckEndCase {
	const char *name;
	/* Fingers in the window; with none, a throw-away enrolment takes the
	 * check's touch. */
	std::vector<uint64_t> slots;
	/* Every state query's answer. */
	COSRet state;
	// The test calls ops_stop_by_user from the hook on the check's first state query.
	bool stopAtFirstQuery;
	// Every reconnection fails, so the check cannot reach the module again.
	bool moduleLost;
	int result;
	int notify;
};

// Prints only the case name in gtest's output for a parameter.
std::ostream &operator<<(std::ostream &os, const CheckEndCase &c)
{
	return os << c.name;
}

class DuplicateCheckEndTest : public DriverOpsTest,
			      public ::testing::WithParamInterface<CheckEndCase>
{
};

TEST_P(DuplicateCheckEndTest, EndsWithItsOwnResultAndStoresNothing)
{
	const CheckEndCase &c = GetParam();
	// The duplicate check runs before the enrolment.
	support.options().verifyBeforeEnroll = 1;
	/* The module's fingers stay, though the database has none. */
	support.options().syncDeviceRecords = 0;
	api.slots = c.slots;
	openDevice();
	api.verifyFallback = c.state;
	api.enrollFallback = c.state;
	if (c.moduleLost)
		api.connectResults.assign(20, COS_CONNECT_FAIL);
	std::atomic<bool> stopped{ false };
	if (c.stopAtFirstQuery)
		api.onVerifyState = [&]() {
			// exchange makes the stop happen once, even though the hook runs on every state query.
			if (!stopped.exchange(true)) {
				EXPECT_EQ(0, ops_stop_by_user(dev, 0));
			}
		};
	size_t startsBefore = api.enrollTargets.size();
	char name[] = "f2";
	EXPECT_EQ(-1, ops_enroll(dev, ACTION_START, 1000, 0, name));
	EXPECT_EQ(0, bio_get_dev_status(dev));
	EXPECT_EQ(c.result, bio_get_ops_result(dev));
	EXPECT_EQ(c.notify, bio_get_notify_mid(dev));
	EXPECT_TRUE(entries().empty());
	EXPECT_EQ(c.slots, api.slots);
	/* No enrolment started after the check (a throw-away one may have). */
	EXPECT_EQ(c.slots.empty() ? 1u : 0u, api.enrollTargets.size() - startsBefore);
}

INSTANTIATE_TEST_SUITE_P(
	DriverOps, DuplicateCheckEndTest,
	::testing::Values(
		CheckEndCase{ "stopped", { 0 }, COS_DEV_WAITING, true, false, 203, 203 },
		CheckEndCase{ "module lost", { 0 }, COS_COMMUNICATE_FAIL, false, true, 202, 202 },
		CheckEndCase{ "throw-away timed out", {}, COS_DEV_TIMEOUT, false, false, 204, 204 },
		/* Reported by the check itself: its notice stays. */
		CheckEndCase{ "already enrolled", { 0 }, COS_OK, false, false, 202, 1094 }));

/* How a verification, identification or search ends, as the module and
 * the user make it end, and what the framework is told. */
enum class MatchOp { Verify, Identify, Search };
enum class MatchEnd {
	Match,
	NoMatch,
	ThreeBadImagesThenMatch,
	FourBadImagesThenMatch,
	NoCandidate,
	TimedOut,
	Stopped,
	ModuleLost,
};

struct MatchEndCase {
	const char *name;
	MatchOp op;
	MatchEnd end;
	int busy; /* device status while the module works; 0: not asked */
	int result;
	int notify;
};

std::ostream &operator<<(std::ostream &os, const MatchEndCase &c)
{
	return os << c.name;
}

class MatchEndTest : public DriverOpsTest, public ::testing::WithParamInterface<MatchEndCase>
{
protected:
	/* Runs the operation as the framework calls it; true when it reported
	 * a match through its return value. */
	bool run(const MatchEndCase &c, int uid)
	{
		switch (c.op) {
		case MatchOp::Verify:
			return ops_verify(dev, ACTION_START, uid, 0) == 0;
		case MatchOp::Identify:
			return ops_identify(dev, ACTION_START, uid, 0, -1) == 1000;
		case MatchOp::Search: {
			feature_info *found = ops_search(dev, ACTION_START, uid, 0, -1);
			bio_sto_free_feature_info_list(found);
			return found != nullptr;
		}
		}
		return false;
	}
};

TEST_P(MatchEndTest, ReportsTheFrameworkResultOfItsEnd)
{
	const MatchEndCase &c = GetParam();
	openDevice();
	// f1 goes to slot 0, and the fake matches slot 0.
	ASSERT_EQ(0, enrol(1000, 0, "f1"));
	api.matchIndex = 0;
	const COSRet bad = COS_DEV_FP_BAD_IMAGE, wait = COS_DEV_WAITING;
	switch (c.end) {
	case MatchEnd::Match:
		api.verifyStates = { wait, COS_OK };
		break;
	case MatchEnd::NoMatch:
		api.verifyStates = { wait, COS_DEV_FP_COMMON_ERROR };
		break;
	case MatchEnd::ThreeBadImagesThenMatch:
		// Three bad images each followed by waiting still end in a match. A fourth bad image makes
		// the same match fail.
		api.verifyStates = { bad, wait, bad, wait, bad, wait, COS_OK };
		break;
	case MatchEnd::FourBadImagesThenMatch:
		api.verifyStates = { bad, wait, bad, wait, bad, wait, bad, wait, COS_OK };
		break;
	// No entries are set up for this case. The check runs as user 1001, who has none, so it fails
	// with x02 before any state query, and busy stays 0.
	case MatchEnd::NoCandidate:
		break;
	case MatchEnd::TimedOut:
		/* The start times out again after every reconnection. */
		api.verifyStartResult = COS_DEV_TIMEOUT;
		break;
	case MatchEnd::Stopped:
		api.verifyFallback = wait;
		break;
	case MatchEnd::ModuleLost:
		api.verifyFallback = COS_COMMUNICATE_FAIL;
		// Thirty failed connects, so no reconnection succeeds. For verify the notice becomes 1008;
		// for identify and search it stays x02.
		api.connectResults.assign(30, COS_CONNECT_FAIL);
		break;
	}
	int busy = 0;
	bool stopped = false;
	// Records the busy status at the first state query. In the Stopped case it also stops once.
	api.onVerifyState = [&]() {
		if (!busy)
			busy = bio_get_dev_status(dev);
		if (c.end == MatchEnd::Stopped && !stopped) {
			stopped = true;
			EXPECT_EQ(0, ops_stop_by_user(dev, 0));
		}
	};
	const bool matched = run(c, c.end == MatchEnd::NoCandidate ? 1001 : 1000);
	// A result whose last two digits are 00 is a success.
	EXPECT_EQ(c.result % 100 == 0, matched);
	EXPECT_EQ(0, bio_get_dev_status(dev));
	EXPECT_EQ(c.result, bio_get_ops_result(dev));
	EXPECT_EQ(c.notify, bio_get_notify_mid(dev));
	if (c.busy) {
		EXPECT_EQ(c.busy, busy);
	}
	if (c.end == MatchEnd::ModuleLost) {
		/* The device could not be reached again: a stop cannot work. */
		EXPECT_EQ(-1, ops_stop_by_user(dev, 0));
	}
	if (c.end == MatchEnd::Stopped) {
		/* The LED-off thread ends with the device in hand. */
		while (api.ledOff.load() == 0)
			std::this_thread::yield();
		// Waits until nothing beyond the baseline two holds the device, so TearDown does not free
		// it under the LED-off thread.
		while (manager->currentDevice().use_count() > 2)
			std::this_thread::yield();
	}
}

INSTANTIATE_TEST_SUITE_P(
	DriverOps, MatchEndTest,
	::testing::Values(
		MatchEndCase{ "verify match", MatchOp::Verify, MatchEnd::Match, 301, 300, 300 },
		MatchEndCase{ "verify no match", MatchOp::Verify, MatchEnd::NoMatch, 301, 301, 301 },
		MatchEndCase{ "verify three bad images", MatchOp::Verify,
			      MatchEnd::ThreeBadImagesThenMatch, 301, 300, 300 },
		MatchEndCase{ "verify four bad images", MatchOp::Verify,
			      MatchEnd::FourBadImagesThenMatch, 301, 301, 301 },
		MatchEndCase{ "verify no candidate", MatchOp::Verify, MatchEnd::NoCandidate, 0, 302,
			      302 },
		MatchEndCase{ "verify timed out", MatchOp::Verify, MatchEnd::TimedOut, 0, 304, 304 },
		MatchEndCase{ "verify stopped", MatchOp::Verify, MatchEnd::Stopped, 301, 303, 303 },
		MatchEndCase{ "verify module lost", MatchOp::Verify, MatchEnd::ModuleLost, 301, 302,
			      1008 },
		MatchEndCase{ "identify match", MatchOp::Identify, MatchEnd::Match, 401, 400, 400 },
		MatchEndCase{ "identify no match", MatchOp::Identify, MatchEnd::NoMatch, 401, 401,
			      401 },
		MatchEndCase{ "identify three bad images", MatchOp::Identify,
			      MatchEnd::ThreeBadImagesThenMatch, 401, 400, 400 },
		MatchEndCase{ "identify four bad images", MatchOp::Identify,
			      MatchEnd::FourBadImagesThenMatch, 401, 401, 401 },
		MatchEndCase{ "identify no candidate", MatchOp::Identify, MatchEnd::NoCandidate, 0,
			      402, 402 },
		MatchEndCase{ "identify timed out", MatchOp::Identify, MatchEnd::TimedOut, 0, 404,
			      404 },
		MatchEndCase{ "identify stopped", MatchOp::Identify, MatchEnd::Stopped, 401, 403,
			      403 },
		MatchEndCase{ "identify module lost", MatchOp::Identify, MatchEnd::ModuleLost, 401,
			      402, 402 },
		MatchEndCase{ "search match", MatchOp::Search, MatchEnd::Match, 601, 600, 600 },
		MatchEndCase{ "search no match", MatchOp::Search, MatchEnd::NoMatch, 601, 601, 601 },
		MatchEndCase{ "search three bad images", MatchOp::Search,
			      MatchEnd::ThreeBadImagesThenMatch, 601, 600, 600 },
		MatchEndCase{ "search four bad images", MatchOp::Search,
			      MatchEnd::FourBadImagesThenMatch, 601, 601, 601 },
		MatchEndCase{ "search no candidate", MatchOp::Search, MatchEnd::NoCandidate, 0, 602,
			      602 },
		MatchEndCase{ "search timed out", MatchOp::Search, MatchEnd::TimedOut, 0, 604, 604 },
		MatchEndCase{ "search stopped", MatchOp::Search, MatchEnd::Stopped, 601, 603, 603 },
		MatchEndCase{ "search module lost", MatchOp::Search, MatchEnd::ModuleLost, 601, 602,
			      602 }),
	[](const ::testing::TestParamInfo<MatchEndCase> &info) {
		// gtest parameter names allow only letters, digits and underscores, so "verify no match"
		// becomes "verify_no_match".
		std::string name = info.param.name;
		for (char &ch : name)
			if (!isalnum(static_cast<unsigned char>(ch)))
				ch = '_';
		return name;
	});

/* The progress callbacks called one code at a time, as the device side
 * calls them: what the framework then shows. */
constexpr int kKept = 999; /* the value before the call */

struct EnrollCodeCase {
	COSRet status;
	int devStatus;
	int result;
	int notify;
	// Microseconds the callback sleeps for this code.
	uint64_t pauseUs;
};

TEST_F(DriverOpsTest, EnrollCallbackTurnsCodesIntoFrameworkCodes)
{
	// Only configure ran: the callbacks act on the record alone, with no device.
	ASSERT_EQ(0, ops_configure(dev, conf));
	const EnrollCodeCase cases[] = {
		{ COS_DEV_WAITING, kKept, kKept, 1032, 0 },
		{ COS_DEV_FP_NOT_FULL_FINGER, kKept, kKept, 1037, 0 },
		{ COS_DEV_FP_REDUNDANT, kKept, kKept, 1040, 0 },
		{ COS_DEV_FP_GOOD_FINGER, kKept, kKept, 1041, 0 },
		{ COS_DEV_FP_NOT_FULL_FINGER_ACCEPT, kKept, kKept, 1093, 0 },
		{ COS_DEV_FP_SIMILAR, kKept, kKept, 1042, 0 },
		{ COS_DEV_FP_NO_FINGER, kKept, kKept, kKept, 0 },
		{ COS_DEV_FP_BAD_IMAGE, kKept, kKept, kKept, 0 },
		{ COS_DEV_FP_WAIT_FINGEROFF, kKept, kKept, kKept, 0 },
		{ COS_DEV_OP_CANCEL, 0, 203, 203, 0 },
		{ COS_DEV_TIMEOUT, 0, 204, 204, 0 },
		/* Shown for a moment, then the failure; the notice stays. */
		{ COS_DEV_STORAGE_FULL, 0, 202, 1043, 1500000 },
		{ KV_FINGER_ALREADY_ENROLLED, 0, 202, 1094, 1500000 },
		{ COS_COMMUNICATE_FAIL, 0, 202, 202, 0 },
	};
	char name[] = "f";
	for (const EnrollCodeCase &c : cases) {
		SCOPED_TRACE(::testing::Message() << std::hex << c.status);
		// Every field starts at 999. A field still at 999 after the call shows that the code left
		// it alone.
		bio_set_dev_status(dev, kKept);
		bio_set_ops_abs_result(dev, kKept);
		bio_set_notify_abs_mid(dev, kKept);
		// A fresh context for each code, so no state carries from one case to the next.
		KvEnrollContext ctx{ dev, 1000, 0, name, false, false };
		const uint64_t slept = clock.sleptUs();
		// Progress 30 and no record. For every code in the table the callback returns 0 and
		// reports only through the record's fields.
		EXPECT_EQ(0, kvbio_enroll_callback(static_cast<int>(c.status), 30, nullptr, &ctx));
		EXPECT_EQ(c.devStatus, bio_get_dev_status(dev));
		EXPECT_EQ(c.result, bio_get_ops_result(dev));
		EXPECT_EQ(c.notify, bio_get_notify_mid(dev));
		EXPECT_EQ(c.pauseUs, clock.sleptUs() - slept);
	}
	/* A finished enrolment that cannot be stored (no device here) fails
	 * with the store's code. */
	_COSAPI_FPRecord record{};
	// A done code with progress 100 and a record at index 3 makes the callback store it. With no
	// open device the store fails with COS_ARGUMENTBAD, which becomes 202.
	ASSERT_EQ(COS_OK, COSAPI_InitFPRecord_Index(&record, 3));
	KvEnrollContext ctx{ dev, 1000, 0, name, false, false };
	EXPECT_EQ(static_cast<int>(COS_ARGUMENTBAD), kvbio_enroll_callback(0, 100, &record, &ctx));
	EXPECT_EQ(202, bio_get_ops_result(dev));
	EXPECT_EQ(202, bio_get_notify_mid(dev));
}

struct MatchCodeCase {
	COSRet status;
	int verifyResult;
	int verifyNotify;
	int identifyResult;
	int searchResult;
};

TEST_F(DriverOpsTest, MatchCallbacksTurnFinalCodesIntoFrameworkResults)
{
	ASSERT_EQ(0, ops_configure(dev, conf));
	const MatchCodeCase cases[] = {
		{ COS_DEV_FP_COMMON_ERROR, 301, 301, 401, 601 },
		{ COS_COMMUNICATE_FAIL, 302, 1008, 402, 602 },
		{ COS_DEV_OP_CANCEL, 303, 303, 403, 603 },
		{ COS_DEV_TIMEOUT, 304, 304, 404, 604 },
		{ COS_ARGUMENTBAD, 302, 302, 402, 602 },
	};
	KvVerifyContext verify{ dev, 1000, 0 };
	KvIdentifyContext identify{ dev, 1000, 0, -1, -1 };
	KvSearchContext search{ dev, 1000, 0, -1, nullptr };
	for (const MatchCodeCase &c : cases) {
		SCOPED_TRACE(::testing::Message() << std::hex << c.status);
		const int status = static_cast<int>(c.status);
		// With 1 as the second argument the code is final: the status goes to 0, and the result is
		// set. Verify's notice differs from its result only on a communication failure (1008).
		EXPECT_EQ(0, kvbio_verify_callback(status, 1, nullptr, 0, &verify));
		EXPECT_EQ(0, bio_get_dev_status(dev));
		EXPECT_EQ(c.verifyResult, bio_get_ops_result(dev));
		EXPECT_EQ(c.verifyNotify, bio_get_notify_mid(dev));
		EXPECT_EQ(0, kvbio_identify_callback(status, 1, nullptr, 0, &identify));
		EXPECT_EQ(c.identifyResult, bio_get_ops_result(dev));
		EXPECT_EQ(c.identifyResult, bio_get_notify_mid(dev));
		EXPECT_EQ(0, kvbio_search_callback(status, 1, nullptr, 0, &search));
		EXPECT_EQ(c.searchResult, bio_get_ops_result(dev));
		EXPECT_EQ(c.searchResult, bio_get_notify_mid(dev));
	}
	/* Before the end only the notice moves. */
	bio_set_ops_abs_result(dev, kKept);
	const int image = static_cast<int>(COS_DEV_FP_BAD_IMAGE);
	// With 0 the code is not final. Only the notice moves, and the result stays 999.
	EXPECT_EQ(0, kvbio_verify_callback(image, 0, nullptr, 0, &verify));
	EXPECT_EQ(1039, bio_get_notify_mid(dev));
	EXPECT_EQ(0, kvbio_identify_callback(static_cast<int>(COS_DEV_FP_NO_FINGER), 0, nullptr, 0,
					     &identify));
	EXPECT_EQ(1036, bio_get_notify_mid(dev));
	EXPECT_EQ(0, kvbio_search_callback(static_cast<int>(COS_DEV_WAITING), 0, nullptr, 0,
					   &search));
	EXPECT_EQ(1032, bio_get_notify_mid(dev));
	EXPECT_EQ(kKept, bio_get_ops_result(dev));
	/* A matched search whose list cannot be built (no device here) fails
	 * with the list's code. */
	_COSAPI_VerifyFPResult matched{};
	ASSERT_EQ(COS_OK, COSAPI_InitFPRecord_Index(&matched.record, 0));
	EXPECT_EQ(static_cast<int>(COS_ARGUMENTBAD),
		  kvbio_search_callback(0, 1, &matched, 1, &search));
	EXPECT_EQ(602, bio_get_ops_result(dev));
	EXPECT_EQ(602, bio_get_notify_mid(dev));
}

TEST_F(DriverOpsTest, NotificationTextCarriesThePercentOnlyDuringAnEnrolment)
{
	openDevice();
	bio_set_notify_abs_mid(dev, 1032);
	// Outside an enrolment the text has no percentage prefix.
	EXPECT_STREQ("请按压传感器", ops_get_notify_mid_mesg(dev));
	std::string during;
	api.onEnrollStart = [&]() { during = ops_get_notify_mid_mesg(dev); };
	ASSERT_EQ(0, enrol(1000, 0, "f1"));
	/* The same notice with the running enrolment's percentage. */
	EXPECT_EQ("0%\n请按压传感器", during);
	bio_set_notify_abs_mid(dev, 1032);
	EXPECT_STREQ("请按压传感器", ops_get_notify_mid_mesg(dev));
	// A null record gives no text.
	EXPECT_EQ(nullptr, ops_get_notify_mid_mesg(nullptr));
}

TEST_F(DriverOpsTest, ListMarksEntriesWhoseRecordIsGoneWithinTheNameStorage)
{
	openDevice();
	std::string longName(100, 'n');
	ASSERT_EQ(0, enrol(1000, 0, longName.c_str()));
	// With no slots on the module, every entry is listed with the marker suffix.
	api.slots.clear();
	feature_info *list = ops_get_feature_list(dev, ACTION_START, 1000, 0, -1);
	ASSERT_NE(nullptr, list);
	// The suffix is appended whole to the 100-character name; the name is not cut to make room.
	EXPECT_EQ(longName + "_无效指纹", std::string(list->index_name));
	bio_sto_free_feature_info_list(list);
}

TEST_F(DriverOpsTest, FirmwareEnrolledModeMatchesTheUsersFirmwareFinger)
{
	support.config.biosFingerMode = true;
	support.biosUid = 1000;
	support.biosSlot = 6;
	// The user's firmware finger is in slot 6. The sync is off, so the module's slot stays with no
	// database entry.
	api.slots = { 6 };
	support.options().syncDeviceRecords = 0;
	openDevice();
	size_t starts = api.enrollTargets.size();
	EXPECT_EQ(-1, enrol(1000, 0, "f"));
	EXPECT_EQ(202, bio_get_ops_result(dev));
	// In this mode enrolment and clean are refused before any start reaches the module, and slot 6
	// stays.
	EXPECT_EQ(starts, api.enrollTargets.size());
	EXPECT_EQ(-1, ops_clean(dev, ACTION_START, 1000, 0, -1));
	EXPECT_EQ(701, bio_get_ops_result(dev));
	EXPECT_EQ((std::vector<uint64_t>{ 6 }), api.slots);

	api.matchIndex = 6;
	api.verifyStates = { COS_OK };
	EXPECT_EQ(0, ops_verify(dev, ACTION_START, 1000, 0));
	// Verify offers the module exactly one candidate, the firmware slot.
	EXPECT_EQ(1u, api.verifyCandidates);
	api.verifyStates = { COS_OK };
	EXPECT_EQ(1000, ops_identify(dev, ACTION_START, 1000, 0, -1));
	api.verifyStates = { COS_OK };
	feature_info *found = ops_search(dev, ACTION_START, 1000, 0, -1);
	ASSERT_NE(nullptr, found);
	// Entries built from firmware records are named "finger_<uid>_<n>" and not read from the
	// database.
	EXPECT_STREQ("finger_1000_0", found->index_name);
	bio_sto_free_feature_info_list(found);
	feature_info *list = ops_get_feature_list(dev, ACTION_START, 1000, 0, -1);
	ASSERT_NE(nullptr, list);
	EXPECT_STREQ("finger_1000_0", list->index_name);
	bio_sto_free_feature_info_list(list);
	/* A user without a firmware finger has nothing to verify. */
	EXPECT_EQ(-1, ops_verify(dev, ACTION_START, 1001, 0));
	EXPECT_EQ(302, bio_get_ops_result(dev));

	/* Entries of several matched records are listed last record first. */
	_COSAPI_FPRecord *records = nullptr;
	ASSERT_EQ(COS_OK, FingerDevice::newFPList(2, &records));
	ASSERT_EQ(COS_OK, COSAPI_InitFPRecord_Index(&records[0], 6));
	ASSERT_EQ(COS_OK, COSAPI_InitFPRecord_Index(&records[1], 9));
	feature_info *two = nullptr;
	// Records at slots 6 and 9 give indices 0 and 1. The list starts at the last record, so index
	// 1 comes first.
	ASSERT_EQ(COS_OK, kvbio_bios_records_2_infolist(dev, 1000, records, 2, &two));
	ASSERT_NE(nullptr, two);
	EXPECT_STREQ("finger_1000_1", two->index_name);
	EXPECT_EQ(1, two->index);
	ASSERT_NE(nullptr, two->next);
	EXPECT_STREQ("finger_1000_0", two->next->index_name);
	EXPECT_EQ(0, two->next->index);
	bio_sto_free_feature_info_list(two);
	FingerDevice::freeFPList(records, 2);
}

TEST_F(DriverOpsTest, OpenFailsWhenTheCalibrationStepFails)
{
	// The calibration step fails during open, and open then fails with 101.
	support.calibrateResult = COS_FILE_NOT_FOUND;
	ASSERT_EQ(0, ops_configure(dev, conf));
	ASSERT_EQ(1, ops_discover(dev));
	EXPECT_EQ(-1, ops_open(dev));
	EXPECT_EQ(0, bio_get_dev_status(dev));
	EXPECT_EQ(101, bio_get_ops_result(dev));
	EXPECT_EQ(101, bio_get_notify_mid(dev));
}

TEST_F(DriverOpsTest, FailedReopenLeavesNoPointerToTheDroppedDevice)
{
	openDevice();
	ASSERT_NE(nullptr, dev->dev_priv);
	/* The probe fails, then the module cannot be reached again. */
	api.infoResults = { COS_COMMUNICATE_FAIL };
	api.connectResults.assign(10, COS_CONNECT_FAIL);
	api.elements.clear();
	EXPECT_EQ(-1, ops_open(dev));
	EXPECT_EQ(101, bio_get_ops_result(dev));
	// The failed reopen leaves no private pointer. The enrolment after it fails instead of
	// reaching the dropped device.
	EXPECT_EQ(nullptr, dev->dev_priv);
	char name[] = "f";
	EXPECT_EQ(-1, ops_enroll(dev, ACTION_START, 1000, 0, name));
}

TEST(NotifyTextTest, CONCURRENCY_EachThreadReadsItsOwnText)
{
	std::atomic<int> mismatches{ 0 };
	auto reader = [&mismatches](size_t progress) {
		// Each thread expects the text with its own progress. If both shared one buffer, 40 and 75
		// would mix and the mismatch count would rise above 0.
		const std::string expected = std::to_string(progress) + "%\n请按压传感器";
		for (int i = 0; i < 2000; ++i) {
			const char *text = kvbio_notify_text(1032, true, progress);
			if (expected != text)
				++mismatches;
		}
	};
	std::thread a(reader, 40);
	std::thread b(reader, 75);
	a.join();
	b.join();
	EXPECT_EQ(0, mismatches.load());
}

TEST(FeatureRecordTest, OversizedSamplesAndTemplatesAreRefused)
{
	_COSAPI_DevInfo info{};
	unsigned char bytes[KV_FEATURE_DATA_SIZE];
	// One byte over the payload is refused; exactly the payload size is accepted.
	std::vector<unsigned char> big(KV_FEATURE_PAYLOAD_SIZE + 1, 0xAB);
	_COSAPI_FPRecord record{};
	record.kind = COSAPI_FPDATA_DATA;
	record.data = big.data();
	record.length = big.size();
	EXPECT_EQ(COS_IN_DATA_INVALID, kvbio_encode_feature(info, record, bytes));
	record.length = KV_FEATURE_PAYLOAD_SIZE;
	EXPECT_EQ(COS_OK, kvbio_encode_feature(info, record, bytes));

	unsigned char decoded[KV_FEATURE_DATA_SIZE];
	KvFeatureData data;
	/* Text that would decode past the record. */
	std::string tooLong((KV_FEATURE_DATA_SIZE + 3) / 3 * 4 + 8, 'A');
	EXPECT_EQ(COS_IN_DATA_INVALID, kvbio_decode_feature(tooLong.c_str(), decoded, data));
	/* A length field past the payload. */
	bytes[41] = 0x01;
	bytes[42] = 0x78;
	bytes[43] = 0x00;
	bytes[44] = 0x00;
	std::vector<char> text(61531, '\0');
	// Encodes the whole record, with the changed length field in it.
	bio_base64_encode(bytes, text.data(), KV_FEATURE_DATA_SIZE);
	EXPECT_EQ(COS_IN_DATA_INVALID, kvbio_decode_feature(text.data(), decoded, data));
}

TEST(FeatureRecordTest, TextIsDecodedNoFurtherThanItsEnd)
{
	/* One character, its end, then base64 characters of some other text
	 * in the same allocation. */
	std::vector<char> memory(2 + 60000 + 1, 'A');
	// The text is one 'A' and then its terminator. Decoding must stop there, and a single
	// character is not a whole group, even though base64 characters follow in the same buffer.
	memory[1] = '\0';
	memory.back() = '\0';
	unsigned char decoded[KV_FEATURE_DATA_SIZE];
	KvFeatureData data;
	EXPECT_EQ(COS_IN_DATA_INVALID, kvbio_decode_feature(memory.data(), decoded, data));
	// A null text is refused with COS_ARGUMENTBAD.
	EXPECT_EQ(COS_ARGUMENTBAD, kvbio_decode_feature(nullptr, decoded, data));
}

struct NotifyCase {
	int code;
	unsigned int id;
};

TEST(NotifyIdTest, CodesMapToNotificationIds)
{
	// Several codes map to one id: 1006 appears for two codes.
	const NotifyCase cases[] = {
		{ 0, 1005 },
		{ static_cast<int>(0x80000001u), 1006 },
		{ static_cast<int>(0x80000002u), 1007 },
		{ static_cast<int>(0x80000003u), 1008 },
		{ static_cast<int>(0x80000009u), 6 },
		{ static_cast<int>(0x8000001Au), 4 },
		{ static_cast<int>(0x80000024u), 1041 },
		{ static_cast<int>(0x80000025u), 1043 },
		{ static_cast<int>(0x80000054u), 1090 },
		{ static_cast<int>(0x80000055u), 1092 },
		{ static_cast<int>(0x80000056u), 1006 },
		{ static_cast<int>(0x8000005Eu), 1093 },
		{ static_cast<int>(0x8000005Fu), 1042 },
	};
	for (const NotifyCase &c : cases)
		EXPECT_EQ(c.id, KVBio_Util_GetNotifyIdFromCOSRet(c.code)) << std::hex << c.code;
}

struct TextCase {
	int id;
	bool enrolling;
	size_t progress;
	const char *text; /* null: no text */
};

TEST(NotifyTextTest, TextsForIdsWithAndWithoutARunningEnrolment)
{
	const TextCase cases[] = {
		{ 1005, false, 0, "成功" },
		{ 1006, false, 0, "未知错误" },
		{ 1007, false, 0, "参数错误" },
		{ 1008, false, 0, "通信错误" },
		{ 1009, false, 0, "权限错误" },
		{ 1010, false, 0, "文件未找到" },
		{ 1011, false, 0, "加载第三方库失败" },
		{ 1012, false, 0, "初始化第三方库失败" },
		{ 1013, false, 0, "缓冲区过小" },
		{ 1014, false, 0, "内存不足" },
		{ 1015, false, 0, "设备连接失败" },
		{ 1016, false, 0, "互斥量错误" },
		{ 1017, false, 0, "不支持的操作" },
		{ 1018, false, 0, "指令无效" },
		{ 1019, false, 0, "传入数据无效" },
		{ 1020, false, 0, "设备返回数据无效" },
		{ 1021, false, 0, "注册失败" },
		{ 1022, false, 0, "设备枚举失败" },
		{ 1023, false, 0, "设备名称过长" },
		{ 1024, false, 0, "设备名称解析失败" },
		{ 1025, false, 0, "设备类型无效" },
		{ 1026, false, 0, "输入缓冲区不足" },
		{ 1027, false, 0, "固件类型不支持" },
		{ 1028, false, 0, "磁盘格式化失败" },
		{ 1029, false, 0, "函数未实现" },
		{ 1030, false, 0, "密码操作错误" },
		{ 1031, false, 0, "操作超时" },
		{ 1032, true, 40, "40%\n请按压传感器" },
		{ 1032, false, 40, "请按压传感器" },
		{ 1033, false, 0, "设备忙" },
		{ 1034, false, 0, "函数无效" },
		{ 1035, false, 0, "验证指纹失败" },
		{ 1036, true, 7, "7%\n按压过短，请稳定放置手指" },
		{ 1036, false, 0, "按压过短，请稳定放置手指" },
		{ 1037, true, 7, "7%\n图像不全，请按压传感器中心区域" },
		{ 1037, false, 0, "图像不全，请按压传感器中心区域" },
		{ 1038, true, 7, "7%\n按压过短，请再次按压" },
		{ 1038, false, 0, "按压过短，请再次按压" },
		{ 1039, true, 7, "7%\n图像不佳，请清洁手指或传感器" },
		{ 1039, false, 0, "图像不佳，请清洁手指或传感器" },
		{ 1040, true, 7, "7%\n图像重复过多，请平移手指以更换采集区域" },
		{ 1040, false, 0, "图像重复过多，请平移手指以更换采集区域" },
		{ 1041, false, 0, "请按压传感器" },
		{ 1042, true, 7, "7%\n图像重复过多，请平移手指以更换采集区域" },
		{ 1042, false, 0, "图像重复过多，请平移手指以更换采集区域" },
		{ 1043, true, 40, "存储已满" },
		{ 1044, false, 0, "传感器错误" },
		{ 1045, false, 0, "存储错误" },
		{ 1046, false, 0, "PIN码验证失败" },
		{ 1047, false, 0, "操作取消" },
		{ 1048, false, 0, "权限错误" },
		{ 1049, false, 0, "PIN码已死锁" },
		{ 1050, false, 0, "设备状态错误" },
		{ 1091, false, 0, "正在打开设备" },
		{ 1092, false, 0, "请按压传感器" },
		{ 1093, true, 7, "7%\n图像不全，请按压传感器中心区域" },
		{ 1093, false, 0, "图像不全，请按压传感器中心区域" },
		{ 1094, false, 0, "按压的指纹与已有的指纹模板重复" },
		{ 202, false, 0, nullptr },
		{ 4, false, 0, nullptr },
		{ 6, false, 0, nullptr },
		{ 1004, false, 0, nullptr },
		{ 1095, false, 0, nullptr },
	};
	// Ids outside the table give null. A percentage prefix appears only for some ids while
	// enrolling: 1043 has none even during an enrolment.
	for (const TextCase &c : cases) {
		const char *text = kvbio_notify_text(c.id, c.enrolling, c.progress);
		if (!c.text)
			EXPECT_EQ(nullptr, text) << c.id;
		else
			EXPECT_STREQ(c.text, text) << c.id;
	}
	/* Ids 1051 to 1090 give the names of the codes they stand for. */
	const char *const names[] = {
		"BIO_DEV_RUN_COMMAND_FAIL", "BIO_DEV_AUTH_FAIL", "BIO_DEV_PIN_CONFIRM_FAIL",
		"BIO_DEV_CHECKDATA_FAIL", "BIO_DEV_DEV_OPERATING", "BIO_DEV_PIN_UNINIT",
		"BIO_DEV_ALREADY_AVAILABLE", "BIO_DEV_DATA_NOT_FOUND", "BIO_DATA_LEN_ERROR",
		"BIO_BASEAPI_INVALID", "BIO_DEV_TYPE_UNSUPPORT", "BIO_CMD_COMPOSER_INVALID",
		"BIO_DEV_STRUCT_INVALID", "BIO_DEV_P1P2_INVALID", "BIO_DEV_LE_INVALID",
		"BIO_SM_OBJ_ERROR", "BIO_APP_NOT_OPEN", "BIO_APP_EXISTS", "BIO_APP_REOPEN",
		"BIO_APP_NOT_FOUND", "BIO_SYM_KEY_NOT_FOUND", "BIO_APP_MUTLIOPEN_ERROR",
		"BIO_CONT_NOT_FOUND", "BIO_FILE_EXISTS", "BIO_CONT_KEYPAIR_NOT_FOUND",
		"BIO_CERT_NOT_FOUND", "BIO_DATA_WRITE_ERROR", "BIO_ASYM_VERIFY_ERROR",
		"BIO_SESSKEY_ALG_INVALID", "BIO_ASYM_ENC_ERROR", "BIO_ASYM_DEC_ERROR",
		"BIO_ASYM_SIG_ERROR", "BIO_HASH_ALG_INVALID", "BIO_NEED_MORE_DATA",
		"BIO_KEY_NOT_FOUND", "BIO_FILE_OFFSET_OVERFLOW", "BIO_KEYAGREE_DATA_GEN_ERROR",
		"BIO_KEYAGREE_ERROR", "BIO_CON_EXISTS", "BIO_FILE_SIZE_OVERFLOW",
	};
	// Keeps the table at exactly one name per id from 1051 to 1090.
	static_assert(std::size(names) == 40, "1051 to 1090");
	for (size_t i = 0; i < std::size(names); ++i)
		EXPECT_STREQ(names[i], kvbio_notify_text(static_cast<int>(1051 + i), true, 5)) << i;
	/* Good-touch guidance during enrolment is one of three texts. */
	const std::string good[] = {
		"18%\n很好，请继续放下和抬起手指",
		"18%\n很好，每次触摸时移动一下你的手指",
		"18%\n很好，请继续录入",
	};
	// While enrolling, ids 1041 and 1092 may give any of the three texts, so the test checks
	// membership and not equality.
	for (int id : { 1041, 1092 }) {
		std::string text = kvbio_notify_text(id, true, 18);
		EXPECT_NE(std::end(good), std::find(std::begin(good), std::end(good), text))
			<< id << ": " << text;
	}
}

} /* namespace */

int main(int argc, char **argv)
{
	// The private database is entered before gtest reads its arguments, so every test's
	// resetDatabase works on it.
	kvtest::enterPrivateDatabase(argc, argv);
	::testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
