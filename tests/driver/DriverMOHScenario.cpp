/* The driver's callback table end to end on an emulated match-on-host
 * module (vendor-class USB, the 120 x 25 sensor): enrolment from generated
 * images into the host template store, verification of the same and
 * another finger, identification, the list and cleaning; the framework's
 * database and the host store agree afterwards. The table is reached the
 * way the binary's entry gives it: linked in, or loaded as the service
 * loads it. */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "MOHDriverEntry.h"
#include "PrivateDatabase.h"
#include "sim/fpmodule/FpDeviceModel.h"
#include "sim/fpmodule/FpImageModel.h"
#include "sim/fpmodule/FpImageSource.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpUsbEndpoint.h"
#include "sim/usb/UsbTestbed.h"
#include "support/FakeClock.h"

namespace {

using cosapi::sim::FpDeviceModel;
using cosapi::sim::FpImageModel;
using cosapi::sim::FpImageSource;
using cosapi::sim::FpModuleSim;
using cosapi::sim::FpUsbEndpoint;
using cosapi::sim::Frame;
using cosapi::sim::UsbDeviceDesc;
using cosapi::sim::UsbTestbed;

// The owner of every enrolment and check in the scenario; identify returns it when the touched
// finger is found.
constexpr int kUser = 1000;
// Seeds the image source, so each finger and impression number gives the same image on every run.
constexpr uint64_t kSeed = 0x14d0e;

// Counts the entries whose names do not start with a dot, which leaves out "." and "..". A
// directory that cannot be opened counts as 0, the same as an emptied store.
size_t filesIn(const std::string &dir)
{
	size_t n = 0;
	if (DIR *d = opendir(dir.c_str())) {
		while (struct dirent *e = readdir(d))
			n += e->d_name[0] != '.';
		closedir(d);
	}
	return n;
}

class DriverOverHostModule : public ::testing::Test
{
protected:
	// The order matters. The database is reset first. The module gets its identity from the entry
	// before the USB device is added. Configure runs only once the device exists, so discover
	// finds exactly one device and open can reach it.
	void SetUp() override
	{
		kvtest::resetDatabase();
		entry = kvtest::makeMOHDriverEntry();
		entry->prepareModule(model);
		bed = std::make_unique<UsbTestbed>();
		// Without the redirect the testbed cannot add devices, and the failed assertion ends SetUp
		// and the test.
		ASSERT_TRUE(bed->redirected()) << "run under umockdev-wrapper";
		bed->addDevice(UsbDeviceDesc::vendorClass(COSAPI_USB_VID_MAKER, kvtest::kMOHProduct, 5),
			       &endpoint);
		kvtest::ConfigureFn configure = entry->configure();
		ASSERT_NE(nullptr, configure);
		dev = static_cast<bio_dev *>(calloc(1, sizeof(bio_dev)));
		conf = g_key_file_new();
		g_key_file_set_boolean(conf, entry->section(), "Enable", TRUE);
		ASSERT_EQ(0, configure(dev, conf));
		// Depending on how the table was reached, this slot may be empty, so init is called only
		// when it is set.
		if (dev->ops_driver_init) {
			ASSERT_EQ(0, dev->ops_driver_init(dev));
		}
		ASSERT_EQ(1, dev->ops_discover(dev));
		ASSERT_EQ(0, dev->ops_open(dev));
	}

	// TearDown also runs after a failed SetUp, so dev and conf may still be null. ops_free is
	// called only when configure filled it in. The entry is released before the testbed.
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

	std::string storeDir() const
	{
		// The host template store of this device, under the root the entry chose. The test expects
		// one file in it per enrolled finger.
		return entry->storeRoot() + "/etc/kvfingers/com.korvenith.tq38wn/";
	}

	int enrol(const char *name)
	{
		// One no-finger frame, then forty impressions of finger 1 (numbers 0 to 39). The name is
		// copied because ops_enroll takes a writable char pointer. Frames left over are discarded
		// so they cannot feed the next operation.
		std::vector<Frame> frames{ Frame::noFinger() };
		for (uint32_t i = 0; i < 40; ++i)
			frames.push_back(Frame::image(source.impression(1, i)));
		images.present(frames);
		std::string copy(name);
		const int result = dev->ops_enroll(dev, ACTION_START, kUser, 0, &copy[0]);
		images.discardFrames();
		return result;
	}

	/* The finger lifts, then this impression touches. */
	void touch(const cosapi::sim::Bytes &impression)
	{
		images.discardFrames();
		images.present({ Frame::waiting(), Frame::image(impression) });
	}

	cosapi::test::FakeClock clock;
	FpModuleSim sim{ FpModuleSim::Link::Usb };
	FpDeviceModel model{ sim };
	FpImageModel images{ sim, &model };
	FpUsbEndpoint endpoint{ sim };
	FpImageSource source{ kSeed, FpImageSource::Sensor::Wide120x25 };
	std::unique_ptr<kvtest::MOHDriverEntry> entry;
	std::unique_ptr<UsbTestbed> bed;
	bio_dev *dev = nullptr;
	GKeyFile *conf = nullptr;
};

TEST_F(DriverOverHostModule, EnrolVerifyIdentifyListCleanOnTheHost)
{
	// Opening the device calibrated the module exactly once.
	EXPECT_EQ(1u, images.calibrations());
	ASSERT_EQ(0, enrol("f1"));
	EXPECT_EQ(200, bio_get_ops_result(dev));
	EXPECT_EQ(1u, filesIn(storeDir()));
	EXPECT_GT(filesIn(entry->storeRoot() + "/etc/kvbiometric/enroll/"), 0u);

	// Impression 45 of finger 1 was not among the 40 enrolment images, so a new image of the
	// enrolled finger must match. Finger 2 must not match: the result is -1 with 301.
	touch(source.impression(1, 45));
	EXPECT_EQ(0, dev->ops_verify(dev, ACTION_START, kUser, 0));
	EXPECT_EQ(300, bio_get_ops_result(dev));
	touch(source.impression(2, 0));
	EXPECT_EQ(-1, dev->ops_verify(dev, ACTION_START, kUser, 0));
	EXPECT_EQ(301, bio_get_ops_result(dev));

	touch(source.impression(1, 46));
	// With uid -1 every user's entries are candidates, and the matched owner's uid is returned.
	EXPECT_EQ(kUser, dev->ops_identify(dev, ACTION_START, -1, 0, -1));

	feature_info *list = dev->ops_get_feature_list(dev, ACTION_START, kUser, 0, -1);
	ASSERT_NE(nullptr, list);
	EXPECT_STREQ("f1", list->index_name);
	EXPECT_EQ(nullptr, list->next);
	bio_sto_free_feature_info_list(list);

	// Cleaning must empty both sides: the host store directory and the framework's list.
	EXPECT_EQ(0, dev->ops_clean(dev, ACTION_START, kUser, 0, -1));
	EXPECT_EQ(0u, filesIn(storeDir()));
	list = dev->ops_get_feature_list(dev, ACTION_START, kUser, 0, -1);
	EXPECT_EQ(nullptr, list);
	bio_sto_free_feature_info_list(list);
}

} /* namespace */

int main(int argc, char **argv)
{
	// The private database is entered before gtest reads its arguments, so every test's
	// resetDatabase acts on it.
	kvtest::enterPrivateDatabase(argc, argv);
	::testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
