/* The driver's callback table end to end over the real device library,
 * libusb and an emulated match-on-chip module, with the framework's real
 * feature database: the database and the module must agree afterwards, and
 * every operation gives exactly one final result even when the module
 * vanishes, damages its replies or falls silent. The table is reached the
 * way the binary's DriverEntry gives it: linked in, or loaded as the
 * framework's service loads it. */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "DriverEntry.h"
#include "PrivateDatabase.h"
#include "sim/fpmodule/FpDeviceModel.h"
#include "sim/fpmodule/FpFingerModel.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpUsbEndpoint.h"
#include "sim/usb/UsbTestbed.h"
#include "support/FakeClock.h"

namespace {

using cosapi::sim::FpDeviceModel;
using cosapi::sim::FpFingerModel;
using cosapi::sim::FpModuleSim;
using cosapi::sim::FpReply;
using cosapi::sim::FpUsbEndpoint;
using cosapi::sim::Touch;
using cosapi::sim::UsbDeviceDesc;
using cosapi::sim::UsbTestbed;

constexpr uint16_t kProduct = 0x0F09;
constexpr int kUser = 1000;

/* A stored sample: marker, device word, 32-byte serial, record type, record
 * length (little-endian), then the module's record, whose bytes 2 and 3 are
 * the slot. */
bool sampleSlot(const char *text, uint64_t &slot)
{
	std::vector<unsigned char> bytes(std::strlen(text) / 4 * 3 + 3);
	int decoded = bio_base64_decode(const_cast<char *>(text), bytes.data());
	if (decoded <= 0 || static_cast<size_t>(decoded) > bytes.size())
		return false;
	cosapi::ByteReader r(bytes.data(), static_cast<size_t>(decoded));
	uint8_t type = 0, high = 0, low = 0;
	uint32_t length = 0;
	if (!r.skip(4 + 4 + 32) || !r.u8(type) || !r.le32(length) || length != 4 || !r.skip(2) ||
	    !r.u8(high) || !r.u8(low))
		return false;
	slot = uint64_t{ high } << 8 | low;
	return true;
}

class DriverOverUsb : public ::testing::Test
{
protected:
	void SetUp() override
	{
		kvtest::resetDatabase();
		entry = kvtest::makeDriverEntry();
		entry->prepareModule(model);
		bed = std::make_unique<UsbTestbed>();
		ASSERT_TRUE(bed->redirected()) << "run under umockdev-wrapper";
		usb = &bed->addDevice(UsbDeviceDesc::vendorClass(COSAPI_USB_VID_MAKER, kProduct, 5),
				      &endpoint);
		kvtest::ConfigureFn configure = entry->configure();
		ASSERT_NE(nullptr, configure);
		dev = static_cast<bio_dev *>(calloc(1, sizeof(bio_dev)));
		conf = g_key_file_new();
		g_key_file_set_boolean(conf, entry->section(), "Enable", TRUE);
		ASSERT_EQ(0, configure(dev, conf));
		ASSERT_NE(nullptr, dev->ops_open);
		if (dev->ops_driver_init) {
			ASSERT_EQ(0, dev->ops_driver_init(dev));
		}
		ASSERT_EQ(1, dev->ops_discover(dev));
		ASSERT_EQ(0, dev->ops_open(dev));
	}

	void TearDown() override
	{
		if (dev && dev->ops_free)
			dev->ops_free(dev);
		free(dev);
		if (conf)
			g_key_file_free(conf);
		entry.reset();
		bed.reset();
	}

	/* Slot of every stored sample, in database order. */
	std::vector<uint64_t> storedSlots()
	{
		std::vector<uint64_t> out;
		sqlite3 *db = bio_sto_connect_db();
		feature_info *list = bio_sto_get_feature_info(db, -1, -1, nullptr, 0, -1);
		bio_sto_disconnect_db(db);
		for (feature_info *e = list; e; e = e->next)
			for (feature_sample *s = e->sample; s; s = s->next) {
				uint64_t slot = 0;
				if (s->data && sampleSlot(s->data, slot))
					out.push_back(slot);
			}
		bio_sto_free_feature_info_list(list);
		return out;
	}

	int enrol(const char *name)
	{
		std::string copy(name);
		return dev->ops_enroll(dev, ACTION_START, kUser, 0, &copy[0]);
	}

	/* Runs an operation on a worker while the test acts on the module. */
	template <typename Body> void whileEnrolling(int &result, Body body)
	{
		std::atomic<bool> ended{ false };
		std::thread worker([&]() {
			result = enrol("f1");
			ended = true;
		});
		/* Act once the module is observed polling; an enrolment that
		 * ends before that is a failure, not a wait. */
		while (fingers.operation() != FpFingerModel::Operation::Enrol && !ended)
			std::this_thread::yield();
		const bool polling = !ended;
		if (polling)
			body();
		worker.join();
		ASSERT_TRUE(polling) << "the enrolment ended before the module polled";
	}

	cosapi::test::FakeClock clock;
	FpModuleSim sim{ FpModuleSim::Link::Usb };
	FpDeviceModel model{ sim };
	FpFingerModel fingers{ sim, &model };
	FpUsbEndpoint endpoint{ sim };
	std::unique_ptr<kvtest::DriverEntry> entry;
	std::unique_ptr<UsbTestbed> bed;
	cosapi::sim::EmulatedUsbDevice *usb = nullptr;
	bio_dev *dev = nullptr;
	GKeyFile *conf = nullptr;
};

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
	fingers.touch(goodTouches(7, 7));
	ASSERT_EQ(0, enrol("f1"));
	EXPECT_EQ(200, bio_get_ops_result(dev));
	/* The module's first record index starts the window. */
	EXPECT_EQ(7, fingers.slotFinger(2));
	EXPECT_EQ((std::vector<uint64_t>{ 2 }), storedSlots());

	if (entry->matchesOnModule()) {
		fingers.touch({ Touch::noFinger(), Touch::good(7) });
		EXPECT_EQ(0, dev->ops_verify(dev, ACTION_START, kUser, 0));
		EXPECT_EQ(300, bio_get_ops_result(dev));
		fingers.touch({ Touch::good(5) });
		EXPECT_EQ(-1, dev->ops_verify(dev, ACTION_START, kUser, 0));
		EXPECT_EQ(301, bio_get_ops_result(dev));

		fingers.touch({ Touch::good(7) });
		EXPECT_EQ(kUser, dev->ops_identify(dev, ACTION_START, -1, 0, -1));
		fingers.touch({ Touch::good(7) });
		feature_info *found = dev->ops_search(dev, ACTION_START, kUser, 0, -1);
		ASSERT_NE(nullptr, found);
		EXPECT_STREQ("f1", found->index_name);
		bio_sto_free_feature_info_list(found);
	} else {
		/* Refused by the module: one final failure, the record kept. */
		fingers.touch({ Touch::good(7) });
		EXPECT_EQ(-1, dev->ops_verify(dev, ACTION_START, kUser, 0));
		EXPECT_EQ(302, bio_get_ops_result(dev));
		EXPECT_EQ(7, fingers.slotFinger(2));
		EXPECT_EQ((std::vector<uint64_t>{ 2 }), storedSlots());
	}

	feature_info *list = dev->ops_get_feature_list(dev, ACTION_START, kUser, 0, -1);
	ASSERT_NE(nullptr, list);
	EXPECT_EQ(nullptr, list->next);
	bio_sto_free_feature_info_list(list);

	EXPECT_EQ(0, dev->ops_clean(dev, ACTION_START, kUser, 0, -1));
	EXPECT_FALSE(fingers.slotFinger(2).has_value());
	EXPECT_TRUE(storedSlots().empty());
}

TEST_F(DriverOverUsb, StopDuringEnrolmentLeavesNothingBehind)
{
	int result = 0;
	whileEnrolling(result, [&]() { EXPECT_EQ(0, dev->ops_stop_by_user(dev, 0)); });
	EXPECT_EQ(-1, result);
	EXPECT_EQ(203, bio_get_ops_result(dev));
	EXPECT_GE(fingers.aborts(), 1u);
	EXPECT_TRUE(storedSlots().empty());
	EXPECT_FALSE(fingers.slotFinger(2).has_value());
}

TEST_F(DriverOverUsb, ModuleVanishingMidEnrolmentEndsItOnce)
{
	int result = 0;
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
	sim.script(0xF1, damaged);
	EXPECT_EQ(-1, enrol("f1"));
	EXPECT_EQ(202, bio_get_ops_result(dev));

	FpReply silent;
	silent.kind = FpReply::Kind::Silence;
	sim.script(0xF1, std::vector<FpReply>(4, silent));
	EXPECT_EQ(-1, enrol("f2"));
	EXPECT_NE(200, bio_get_ops_result(dev));
	EXPECT_TRUE(storedSlots().empty());
	EXPECT_FALSE(fingers.slotFinger(2).has_value());
}

} /* namespace */

int main(int argc, char **argv)
{
	kvtest::enterPrivateDatabase(argc, argv);
	::testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
