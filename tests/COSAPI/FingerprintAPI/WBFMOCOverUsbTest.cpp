/* A vendor-class USB match-on-chip module driven through the COSAPI_*
 * functions only, over the real dispatcher, transport and libusb, against an
 * emulated USB device served by the module simulator: enumerate, connect,
 * arm the channel, enrol, list, verify, identify, abort, delete, disconnect. */
#include <gtest/gtest.h>

#include <openssl/rand.h>

#include <cstring>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceAPI/WBFModuleFixture.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "MOCRoad.h"
#include "sim/fpmodule/FpFingerModel.h"
#include "sim/fpmodule/FpUsbEndpoint.h"
#include "sim/hidkey/HidFpModuleBridge.h"
#include "sim/hidkey/HidKeySim.h"
#include "sim/hidkey/HidKeyUsbEndpoint.h"
#include "sim/usb/UsbTestbed.h"

namespace {

using namespace devapitest;
using namespace moctest;
using cosapi::sim::FpFingerModel;
using cosapi::sim::FpUsbEndpoint;
using cosapi::sim::Touch;
using cosapi::sim::UsbDeviceDesc;
using cosapi::sim::UsbTestbed;

/* Device kind 48 (maker, 0x0F09) runs device type 56, a full match-on-chip Core. */
constexpr uint16_t kProduct = 0x0F09;
// findElement returns the first enumerated element with this costype; if none has it, ADD_FAILURE
// records the miss and a zeroed element comes back, so connectAndArm's path assertion stops the
// test there.
constexpr _COSAPI_COSTYPE kMOCType = 56;

// Members are built in declaration order: clock, the simulator on its USB link, the device model
// and finger model over it, then the endpoint that serves the simulator. SetUp builds the testbed
// only after these exist, and TearDown destroys it before the fixture's own members go.
class WBFMOCOverUsb : public ::testing::Test
{
protected:
	// The identity goes in before install because settingsFor reads the model. The device sits at
	// address 5, so it enumerates as "0001:0005:00", the path connectAndArm asserts. If the
	// redirect check fails, SetUp returns with usb still null, and TearDown then skips the
	// open-client check.
	void SetUp() override
	{
		model.setIdentity(channelModule());
		FPModuleDevSettings::install(settingsFor(model));
		bed = std::make_unique<UsbTestbed>();
		ASSERT_TRUE(bed->redirected()) << "run under umockdev-wrapper";
		usb = &bed->addDevice(UsbDeviceDesc::vendorClass(COSAPI_USB_VID_MAKER, kProduct, 5),
				      &endpoint);
	}
	// The order matters here. Disconnecting first lets openClients fall to 0, and the testbed is
	// reset before the settings are restored. Every test ends with the simulator reporting no
	// protocol errors, including tests that failed part way.
	void TearDown() override
	{
		// The connection is null when Connect never succeeded, or when a test has already
		// disconnected and cleared it itself.
		if (connection) {
			EXPECT_EQ(COSAPI_DisConnect(connection, nullptr), kOK);
		}
		connection = nullptr;
		if (usb) {
			EXPECT_EQ(usb->openClients(), 0u);
		}
		bed.reset();
		FPModuleDevSettings::restoreDefaults();
		EXPECT_TRUE(sim.protocolErrors().empty());
	}

	// The first call passes a null buffer to learn the count, and the second fills a vector of
	// that size. EXPECT is used rather than ASSERT so that this helper, which returns a value, can
	// still return.
	_COSAPI_ENUM_ELEMENT findElement()
	{
		size_t count = 0;
		EXPECT_EQ(COSAPI_EnumDevice(nullptr, nullptr, &count), kOK);
		std::vector<_COSAPI_ENUM_ELEMENT> elements(count);
		EXPECT_EQ(COSAPI_EnumDevice(nullptr, elements.data(), &count), kOK);
		for (size_t i = 0; i < count; ++i)
			if (elements[i].costype == kMOCType)
				return elements[i];
		ADD_FAILURE() << "the module was not enumerated";
		return _COSAPI_ENUM_ELEMENT{};
	}

	// The helpers' ASSERTs only leave this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
	// RAND_bytes returns 1 on success and fills a fresh 16-byte session key. Once the key is set,
	// the model must hold it. armedAt records how many requests the simulator had taken, so that
	// commandsAfterArming skips the connect and key-setting traffic.
	void connectAndArm()
	{
		const _COSAPI_ENUM_ELEMENT element = findElement();
		ASSERT_STREQ(element.path, "0001:0005:00");
		ASSERT_EQ(COSAPI_Connect(&element, nullptr, &connection), kOK);
		unsigned char key[16];
		ASSERT_EQ(RAND_bytes(key, sizeof(key)), 1);
		ASSERT_EQ(COSAPI_SetCommCryptKey(connection, nullptr, key, sizeof(key)), kOK);
		ASSERT_TRUE(model.state().key.has_value());
		armedAt = sim.requests().size();
	}

	/* Command bytes the module took since the channel was armed, all of
	 * which must have come encrypted. */
	std::vector<uint8_t> commandsAfterArming(bool &allEncrypted) const
	{
		// If no request came after arming, the result is empty and allEncrypted stays true.
		std::vector<uint8_t> out;
		allEncrypted = true;
		const auto requests = sim.requests();
		for (size_t i = armedAt; i < requests.size(); ++i) {
			out.push_back(requests[i].command);
			allEncrypted = allEncrypted && requests[i].encrypted;
		}
		return out;
	}

	cosapi::test::FakeClock clock;
	FpModuleSim sim{ FpModuleSim::Link::Usb };
	FpDeviceModel model{ sim };
	FpFingerModel fingers{ sim, &model };
	FpUsbEndpoint endpoint{ sim };
	// The testbed is held by pointer so TearDown can destroy it at a chosen point. usb points at a
	// device the testbed owns and is only valid while bed lives.
	std::unique_ptr<UsbTestbed> bed;
	cosapi::sim::EmulatedUsbDevice *usb = nullptr;
	_COSAPIContext *connection = nullptr;
	size_t armedAt = 0;
};

// Slot 9 already holds finger 4 before connecting. That puts 3 and 9 in the list and gives
// identify a candidate that does not match.
TEST_F(WBFMOCOverUsb, EnrolListVerifyIdentifyAbortDelete)
{
	fingers.setSlot(9, 4);
	ASSERT_NO_FATAL_FAILURE(connectAndArm());

	/* Enrol finger 7 into slot 3 in three accepted touches. */
	fingers.touch({ Touch::good(7), Touch::badImage(), Touch::noFinger(), Touch::redundant(),
			Touch::good(7), Touch::good(7) });
	// Only the three good touches count as samples. The bad image, no-finger and redundant touches
	// each report their own state and are dropped, which is why six touches give a sample count of
	// 3.
	const _COSAPI_EnrollFPMessage enrol = enrolMessage(3, 3);
	ASSERT_EQ(COSAPI_EnrollFP(connection, nullptr, &enrol), kOK);
	_COSAPI_FPRecord enrolled;
	const std::vector<COSRet> enrolCodes = pollEnrol(connection, enrolled);
	EXPECT_EQ(enrolCodes,
		  (std::vector<COSRet>{ COS_DEV_FP_GOOD_FINGER, COS_DEV_FP_BAD_IMAGE,
					COS_DEV_FP_NO_FINGER, COS_DEV_FP_REDUNDANT,
					COS_DEV_FP_GOOD_FINGER, kOK }));
	EXPECT_EQ(enrolled.kind, COSAPI_FPDATA_INDEX);
	EXPECT_EQ(enrolled.index, 3u);
	EXPECT_EQ(fingers.slotFinger(3), 7);
	EXPECT_EQ(fingers.lastSampleCount(), 3);

	bool ok = false;
	// Slots come back in ascending order, with the newly enrolled 3 ahead of the preset 9.
	EXPECT_EQ(listSlots(connection, ok), (std::vector<uint64_t>{ 3, 9 }));
	EXPECT_TRUE(ok);

	/* Verify slot 3 with the same finger. */
	fingers.touch({ Touch::noFinger(), Touch::good(7) });
	const _COSAPI_VerifyFPMessage verify = verifyMessage(3);
	ASSERT_EQ(COSAPI_VerifyFP(connection, nullptr, &verify), kOK);
	_COSAPI_VerifyFPResult result;
	size_t count = 0;
	EXPECT_EQ(pollVerify(connection, result, count),
		  (std::vector<COSRet>{ COS_DEV_FP_NO_FINGER, kOK }));
	EXPECT_EQ(count, 1u);
	EXPECT_EQ(result.record.kind, COSAPI_FPDATA_INDEX);
	EXPECT_EQ(result.record.index, 3u);
	EXPECT_EQ(result.value, 500u);

	/* Identify against the list 9, 3: the finger is in slot 3. */
	std::vector<_COSAPI_FPRecord> candidates = indexRecords({ 9, 3 });
	const _COSAPI_VerifyFPMessage identify = identifyMessage(candidates);
	fingers.touch({ Touch::good(7) });
	ASSERT_EQ(COSAPI_VerifyFP(connection, nullptr, &identify), kOK);
	EXPECT_EQ(pollVerify(connection, result, count), (std::vector<COSRet>{ kOK }));
	EXPECT_EQ(result.record.index, 3u);
	/* A finger in no listed slot does not match. */
	fingers.touch({ Touch::good(5) });
	ASSERT_EQ(COSAPI_VerifyFP(connection, nullptr, &identify), kOK);
	EXPECT_EQ(pollVerify(connection, result, count),
		  (std::vector<COSRet>{ COS_DEV_FP_COMMON_ERROR }));

	/* Abort while the module waits for a finger. */
	ASSERT_EQ(COSAPI_VerifyFP(connection, nullptr, &verify), kOK);
	EXPECT_EQ(COSAPI_GetVerifyFPState(connection, nullptr, &result, &count), COS_DEV_WAITING);
	EXPECT_EQ(COSAPI_AbortFP(connection, nullptr), kOK);
	EXPECT_EQ(COSAPI_GetVerifyFPState(connection, nullptr, &result, &count), COS_DEV_OP_CANCEL);
	EXPECT_EQ(fingers.aborts(), 1u);

	/* Delete slot 3; slot 9 stays. */
	std::vector<_COSAPI_FPRecord> doomed = indexRecords({ 3 });
	EXPECT_EQ(COSAPI_DeleteFP(connection, nullptr, doomed.data(), doomed.size()), kOK);
	EXPECT_EQ(listSlots(connection, ok), (std::vector<uint64_t>{ 9 }));
	EXPECT_FALSE(fingers.slotFinger(3).has_value());

	bool allEncrypted = false;
	// The whole command sequence since arming is compared in order, so any extra or missing state
	// poll during enrol, verify, identify, abort, list or delete changes the list. Every one of
	// those requests must also have arrived encrypted.
	const std::vector<uint8_t> commands = commandsAfterArming(allEncrypted);
	EXPECT_TRUE(allEncrypted);
	EXPECT_EQ(commands,
		  (std::vector<uint8_t>{ 0x31, 0xF1, 0xF1, 0xF1, 0xF1, 0xF1, 0xF1, 0x1F,
					 0x32, 0xF1, 0xF1, 0x33, 0xF1, 0x33, 0xF1,
					 0x32, 0xF1, 0xF2, 0xF1, 0x0C, 0x1F }));
}

TEST_F(WBFMOCOverUsb, CalibrateAndTheFirmwareList)
{
	// Firmware-list slots 1 and 12 are preset. The four-record buffer holds both, count goes in as
	// 4 and comes back as 2, and the indices return in order.
	fingers.setBiosSlot(1, 11);
	fingers.setBiosSlot(12, 12);
	ASSERT_NO_FATAL_FAILURE(connectAndArm());

	EXPECT_EQ(COSAPI_CalibrateFP(connection, nullptr), kOK);
	EXPECT_EQ(fingers.calibrations(), 1u);

	std::vector<_COSAPI_FPRecord> records(4);
	size_t count = records.size();
	ASSERT_EQ(COSAPI_GetFPList_BIOS(connection, nullptr, records.data(), &count), kOK);
	ASSERT_EQ(count, 2u);
	EXPECT_EQ(records[0].index, 1u);
	EXPECT_EQ(records[1].index, 12u);
}

// Enrolment to slot 4 with two touches, and no touch queued, so the first poll waits. After the
// unplug, the next poll must fail with a code that pollAgain does not treat as "keep polling".
TEST_F(WBFMOCOverUsb, ModuleVanishingMidPollEndsThePollWithAnError)
{
	ASSERT_NO_FATAL_FAILURE(connectAndArm());
	const _COSAPI_EnrollFPMessage enrol = enrolMessage(4, 2);
	ASSERT_EQ(COSAPI_EnrollFP(connection, nullptr, &enrol), kOK);
	_COSAPI_FPRecord record;
	EXPECT_EQ(COSAPI_GetEnrollFPState(connection, nullptr, &record), COS_DEV_WAITING);

	usb->unplug();
	const COSRet code = COSAPI_GetEnrollFPState(connection, nullptr, &record);
	EXPECT_NE(code, kOK);
	EXPECT_FALSE(pollAgain(code)) << std::hex << code;

	/* Whatever the vanished module makes of the goodbye, the connection goes. */
	(void)COSAPI_DisConnect(connection, nullptr);
	// The disconnect result is ignored and the connection is cleared, so TearDown does not
	// disconnect a second time. Its open-client and protocol-error checks still run.
	connection = nullptr;
}

/* --- HID module on an emulated USB device --- */

TEST(MOCOverHidUsb, EnrolAndVerify)
{
	// Without a fixture, the objects are declared dependencies first: the bridge joins the HID key
	// simulation to the serial-link module, and the endpoint serves the HID key.
	cosapi::test::FakeClock clock;
	cosapi::sim::HidKeySim hid;
	FpModuleSim sim(FpModuleSim::Link::Serial);
	FpDeviceModel model(sim);
	FpFingerModel fingers(sim, &model);
	cosapi::sim::HidFpModuleBridge bridge(hid, sim);
	cosapi::sim::HidKeyUsbEndpoint endpoint(hid);
	model.setIdentity(channelModule());
	FPModuleDevSettings::install(settingsFor(model));
	{
		// The inner scope destroys the testbed and the road before the settings are restored and
		// the HID violations are read.
		cosapi::sim::UsbTestbed bed;
		ASSERT_TRUE(bed.redirected()) << "run under umockdev-wrapper";
		auto &usb = bed.addDevice(
			cosapi::sim::UsbDeviceDesc::hidClass(COSAPI_USB_VID_MAKER, 0x0F01, 5), &endpoint);
		Road road(sim, fingers);
		/* Device type 24 on the HID module kind 29. */
		ASSERT_NO_FATAL_FAILURE(road.connect(element(24, "0001:0005:00"), nullptr));
		road.enrolVerifyIdentifyDelete();
		road.disconnect();
		EXPECT_EQ(usb.openClients(), 0u);
	}
	FPModuleDevSettings::restoreDefaults();
	// Violations are counted by the HID key simulation over the whole run, connect and disconnect
	// included.
	EXPECT_EQ(hid.violations(), 0u);
}

} /* namespace */
