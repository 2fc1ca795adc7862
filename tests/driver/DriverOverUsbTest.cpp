/* The driver's callback table end to end over the real device library,
 * libusb and an emulated match-on-chip module, with the framework's real
 * feature database: the database and the module must agree afterwards, and
 * every operation gives exactly one final result even when the module
 * vanishes, damages its replies or falls silent. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "COSAPI/DeviceAPI/WBFModuleFixture.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "FakeFingerApi.h"
#include "PrivateDatabase.h"
#include "devices/CosapiFingerDeviceApi.h"
#include "devices/DeviceManager.h"
#include "kvbio_database.h"
#include "kvbio_rudaz.h"
#include "sim/fpmodule/FpFingerModel.h"
#include "sim/fpmodule/FpUsbEndpoint.h"
#include "sim/usb/UsbTestbed.h"

namespace {

using namespace devapitest;
using cosapi::sim::FpFingerModel;
using cosapi::sim::FpReply;
using cosapi::sim::FpUsbEndpoint;
using cosapi::sim::Touch;
using cosapi::sim::UsbDeviceDesc;
using cosapi::sim::UsbTestbed;

constexpr uint16_t kProduct = 0x0F09;
constexpr _COSAPI_COSTYPE kMOCType = 56;
constexpr int kUser = 1000;

/* The configuration the module would have, without the JSON file. */
class ModuleSupport : public FakeSupport
{
public:
	// Rewrites the single cos type entry that FakeSupport's constructor pushes (type 7), so
	// indexing element 0 relies on that entry already existing.
	ModuleSupport()
	{
		config.cosTypes[0].cosType = kMOCType;
		config.cosTypes[0].syncDeviceRecords = 1;
	}
	// Unlike FakeSupport, which returns calibrateResult without touching the device, this sends
	// calibration to the emulated module; the first test expects exactly one calibration after
	// open.
	COSRet smartCalibrate(FingerDevice &device) override { return device.calibrate(); }
};

class DriverOverUsb : public ::testing::Test
{
protected:
	// Order matters: the database is emptied and module settings installed before the testbed
	// exists, and the manager is swapped in as the global instance before configure, discover and
	// open run.
	void SetUp() override
	{
		kvtest::resetDatabase();
		model.setIdentity(channelModule());
		FPModuleDevSettings::install(settingsFor(model));
		bed = std::make_unique<UsbTestbed>();
		ASSERT_TRUE(bed->redirected()) << "run under umockdev-wrapper";
		usb = &bed->addDevice(UsbDeviceDesc::vendorClass(COSAPI_USB_VID_MAKER, kProduct, 5),
				      &endpoint);
		manager = std::make_unique<DeviceManager>(api, support);
		// swapInstance hands back the instance it replaced, which TearDown puts back.
		previous = DeviceManager::swapInstance(manager.get());
		dev = static_cast<bio_dev *>(calloc(1, sizeof(bio_dev)));
		conf = g_key_file_new();
		g_key_file_set_boolean(conf, "kvtest", "Enable", TRUE);
		ASSERT_EQ(0, ops_configure(dev, conf));
		ASSERT_EQ(1, ops_discover(dev));
		ASSERT_EQ(0, ops_open(dev));
	}

	// Undoes SetUp roughly in reverse: driver state is freed while this manager is still
	// installed, and the testbed goes only after the manager.
	void TearDown() override
	{
		ops_free(dev);
		free(dev);
		g_key_file_free(conf);
		DeviceManager::swapInstance(previous);
		manager.reset();
		bed.reset();
		FPModuleDevSettings::restoreDefaults();
	}

	/* Slot of every stored sample, in database order. */
	std::vector<uint64_t> storedSlots()
	{
		std::vector<uint64_t> out;
		// The connection is closed before the walk; the returned list stays owned by this method
		// and is freed at the end.
		sqlite3 *db = bio_sto_connect_db();
		feature_info *list = bio_sto_get_feature_info(db, -1, -1, nullptr, 0, -1);
		bio_sto_disconnect_db(db);
		for (feature_info *e = list; e; e = e->next)
			for (feature_sample *s = e->sample; s; s = s->next) {
				unsigned char bytes[KV_FEATURE_DATA_SIZE + 3];
				KvFeatureData data;
				// Only records of length 4 count; bytes 2 and 3 form the slot high byte first, so
				// a record ending 0x00 0x02 gives slot 2.
				if (kvbio_decode_feature(s->data, bytes, data) == COS_OK && data.length == 4)
					out.push_back(uint64_t{ data.data[2] } << 8 | data.data[3]);
			}
		bio_sto_free_feature_info_list(list);
		return out;
	}

	int enrol(const char *name)
	{
		std::string copy(name);
		// ops_enroll takes a mutable char pointer, so the name is copied into a writable buffer.
		return ops_enroll(dev, ACTION_START, kUser, 0, &copy[0]);
	}

	/* Runs an operation on a worker while the test acts on the module. */
	template <typename Body> void whileEnrolling(int &result, Body body)
	{
		// result is written on the worker and read by the caller only after the join below.
		std::thread worker([&]() { result = enrol("f1"); });
		/* Act once the module is observed polling. */
		while (fingers.operation() != FpFingerModel::Operation::Enrol)
			std::this_thread::yield();
		// Runs on the test thread while the enrolment is still polling on the worker.
		body();
		worker.join();
	}

	cosapi::test::FakeClock clock;
	// The simulator is declared before the models and endpoint that hold it, so it outlives them
	// on destruction.
	FpModuleSim sim{ FpModuleSim::Link::Usb };
	FpDeviceModel model{ sim };
	FpFingerModel fingers{ sim, &model };
	FpUsbEndpoint endpoint{ sim };
	std::unique_ptr<UsbTestbed> bed;
	cosapi::sim::EmulatedUsbDevice *usb = nullptr;
	CosapiFingerDeviceApi api;
	ModuleSupport support;
	std::unique_ptr<DeviceManager> manager;
	DeviceManager *previous = nullptr;
	bio_dev *dev = nullptr;
	GKeyFile *conf = nullptr;
};

// n identical good touches of one finger, consumed one per capture.
std::vector<Touch> goodTouches(int finger, int n)
{
	std::vector<Touch> touches;
	for (int i = 0; i < n; ++i)
		touches.push_back(Touch::good(finger));
	return touches;
}

TEST_F(DriverOverUsb, EnrolVerifyIdentifySearchListCleanKeepDatabaseAndModuleInStep)
{
	EXPECT_EQ(1u, fingers.calibrations());
	// Seven good touches of finger 7 are queued for the enrolment's captures.
	fingers.touch(goodTouches(7, 7));
	ASSERT_EQ(0, enrol("f1"));
	EXPECT_EQ(200, bio_get_ops_result(dev));
	/* The module's first record index starts the window. */
	EXPECT_EQ(7, fingers.slotFinger(2));
	// The slot decoded from the stored sample must equal the module's slot, 2.
	EXPECT_EQ((std::vector<uint64_t>{ 2 }), storedSlots());

	// An empty read first, so verify must keep polling until finger 7 arrives.
	fingers.touch({ Touch::noFinger(), Touch::good(7) });
	EXPECT_EQ(0, ops_verify(dev, ACTION_START, kUser, 0));
	EXPECT_EQ(300, bio_get_ops_result(dev));
	fingers.touch({ Touch::good(5) });
	// Finger 5 was never enrolled: a final failure with result 301.
	EXPECT_EQ(-1, ops_verify(dev, ACTION_START, kUser, 0));
	EXPECT_EQ(301, bio_get_ops_result(dev));

	fingers.touch({ Touch::good(7) });
	// Identify over all users returns the uid that owns the match.
	EXPECT_EQ(kUser, ops_identify(dev, ACTION_START, -1, 0, -1));
	fingers.touch({ Touch::good(7) });
	feature_info *found = ops_search(dev, ACTION_START, kUser, 0, -1);
	ASSERT_NE(nullptr, found);
	EXPECT_STREQ("f1", found->index_name);
	bio_sto_free_feature_info_list(found);

	feature_info *list = ops_get_feature_list(dev, ACTION_START, kUser, 0, -1);
	ASSERT_NE(nullptr, list);
	EXPECT_EQ(nullptr, list->next);
	bio_sto_free_feature_info_list(list);

	// Clean must empty both sides: the module's slot and the database record.
	EXPECT_EQ(0, ops_clean(dev, ACTION_START, kUser, 0, -1));
	EXPECT_FALSE(fingers.slotFinger(2).has_value());
	EXPECT_TRUE(storedSlots().empty());
}

TEST_F(DriverOverUsb, StopDuringEnrolmentLeavesNothingBehind)
{
	int result = 0;
	whileEnrolling(result, [&]() { EXPECT_EQ(0, ops_stop_by_user(dev, 0)); });
	EXPECT_EQ(-1, result);
	EXPECT_EQ(203, bio_get_ops_result(dev));
	// Stopping must reach the module as at least one abort.
	EXPECT_GE(fingers.aborts(), 1u);
	EXPECT_TRUE(storedSlots().empty());
	EXPECT_FALSE(fingers.slotFinger(2).has_value());
}

TEST_F(DriverOverUsb, ModuleVanishingMidEnrolmentEndsItOnce)
{
	int result = 0;
	// The device disappears while the enrolment is polling; the single final result is 202.
	whileEnrolling(result, [&]() { usb->unplug(); });
	EXPECT_EQ(-1, result);
	EXPECT_EQ(202, bio_get_ops_result(dev));
	EXPECT_TRUE(storedSlots().empty());
}

TEST_F(DriverOverUsb, DamagedOrMissingStateRepliesEndTheEnrolmentOnce)
{
	fingers.touch(goodTouches(7, 2));
	std::vector<FpReply> damaged(4, FpReply::ok());
	for (FpReply &r : damaged)
		r.badCrc = true;
	// The next four replies the simulator gives to 0xF1 all carry a bad CRC.
	sim.script(0xF1, damaged);
	EXPECT_EQ(-1, enrol("f1"));
	EXPECT_EQ(202, bio_get_ops_result(dev));

	FpReply silent;
	silent.kind = FpReply::Kind::Silence;
	sim.script(0xF1, std::vector<FpReply>(4, silent));
	EXPECT_EQ(-1, enrol("f2"));
	// Silence only has to end in some failure, not a particular code.
	EXPECT_NE(200, bio_get_ops_result(dev));
	EXPECT_TRUE(storedSlots().empty());
	EXPECT_FALSE(fingers.slotFinger(2).has_value());
}

} /* namespace */

int main(int argc, char **argv)
{
	// Called with the raw arguments before gtest parses them.
	kvtest::enterPrivateDatabase(argc, argv);
	::testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
