/* The VERIN fingerprint disk connected as the driver connects it: device
 * type 183 on an emulated HID device under umockdev, the real libusb and
 * HID transports under the factory's bundle, the disk's controller
 * simulated behind the HID key report framing. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/DiskSettings.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "COSAPI/Disk/AuthAPI_FPDiskVERIN.h"
#include "COSAPI/Disk/DiskAPI_FPDiskVERIN.h"
#include "COSAPI/Factory/COSInstance.h"
#include "sim/disk/VerinDiskModel.h"
#include "sim/hidkey/HidKeySim.h"
#include "sim/hidkey/HidKeyUsbEndpoint.h"
#include "sim/usb/UsbTestbed.h"
#include "support/FakeClock.h"

namespace {

using Bytes = std::vector<uint8_t>;
using cosapi::sim::UsbDeviceDesc;
using cosapi::sim::VerinDiskModel;

// Command codes as the model records them in commands(): verify, change and the challenge fetched
// before each.
constexpr uint8_t kVerify = 0xAC;
constexpr uint8_t kChange = 0xAE;
constexpr uint8_t kChallenge = 0xB1;

// The string's bytes without its terminating zero.
Bytes text(const char *s)
{
	return Bytes(s, s + std::strlen(s));
}

/* One VERIN disk on the emulated bus, connected. */
struct VerinBed {
	// hid is declared before disk and endpoint, so it exists when both take it. Outside umockdev
	// the device is never added and connection stays null, so ready() is false.
	VerinBed() : disk(hid), endpoint(hid)
	{
		if (!bed.redirected())
			return;
		bed.addDevice(UsbDeviceDesc::hidClass(COSAPI_USB_VID_MAKER, 0x0F61, 7), &endpoint);
		_COSAPI_ENUM_ELEMENT element;
		std::memset(&element, 0, sizeof(element));
		element.costype = 183;
		// The path names device address 7, the same address the device was added at.
		std::snprintf(element.path, sizeof(element.path), "0001:%04x:00", 7);
		connectResult = COSAPI_Connect(&element, nullptr, &connection);
	}
	// The body runs before the members are destroyed, so the disconnect still finds the emulated
	// bus in place.
	~VerinBed()
	{
		if (connection)
			COSAPI_DisConnect(connection, nullptr);
	}

	bool ready() const { return connection != nullptr && connectResult == COS_OK; }
	DiskAPI *diskAPI() const { return connection->instance->diskAPI(); }
	void *handle() const { return connection->deviceHandle; }

	COSRet verify(const Bytes &pin)
	{
		return COSAPI_VerifyPIN(connection, nullptr, 1, pin.data(), pin.size());
	}
	COSRet change(const Bytes &oldPin, const Bytes &newPin)
	{
		return COSAPI_ChangePIN(connection, nullptr, 1, oldPin.data(), oldPin.size(),
					newPin.data(), newPin.size());
	}

	cosapi::test::FakeClock clock;
	cosapi::sim::HidKeySim hid;
	VerinDiskModel disk;
	cosapi::sim::HidKeyUsbEndpoint endpoint;
	cosapi::sim::UsbTestbed bed;
	_COSAPIContext *connection = nullptr;
	COSRet connectResult = COS_UNKOWN;
};

// Both PINs are 16 characters; BadPinArgumentsSendNothing shows 15 and 17 are refused.
const Bytes kPin = text("0123456789abcdef");
const Bytes kOtherPin = text("fedcba9876543210");

TEST(VerinDisk, BundleHoldsTheDiskClasses)
{
	VerinBed bed;
	ASSERT_TRUE(bed.bed.redirected()) << "run under umockdev-wrapper";
	ASSERT_TRUE(bed.ready());
	EXPECT_NE(dynamic_cast<AuthAPI_FPDiskVERIN *>(bed.connection->instance->authAPI()), nullptr);
	EXPECT_NE(dynamic_cast<DiskAPI_FPDiskVERIN *>(bed.diskAPI()), nullptr);
}

TEST(VerinDisk, VerifyPinRightAndWrong)
{
	VerinBed bed;
	ASSERT_TRUE(bed.bed.redirected()) << "run under umockdev-wrapper";
	ASSERT_TRUE(bed.ready());
	bed.disk.setPin(kPin);

	EXPECT_EQ(bed.verify(kOtherPin), COS_DEV_PIN_VERIFY_FAIL);
	// A wrong PIN costs one try; the right PIN restores all kTries.
	EXPECT_EQ(bed.disk.triesLeft(), VerinDiskModel::kTries - 1);
	EXPECT_EQ(bed.verify(kPin), COS_OK);
	EXPECT_EQ(bed.disk.triesLeft(), VerinDiskModel::kTries);

	/* Each verification fetched its own challenge first. */
	EXPECT_EQ(bed.disk.commands(),
		  (std::vector<uint8_t>{ kChallenge, kVerify, kChallenge, kVerify }));
	// No malformed frame reached the disk and no HID rule was broken.
	EXPECT_EQ(bed.disk.badFrames(), 0u);
	EXPECT_EQ(bed.hid.violations(), 0u);
}

TEST(VerinDisk, RunningOutOfTriesLocksThePin)
{
	VerinBed bed;
	ASSERT_TRUE(bed.bed.redirected()) << "run under umockdev-wrapper";
	ASSERT_TRUE(bed.ready());
	bed.disk.setPin(kPin);
	for (unsigned i = 1; i < VerinDiskModel::kTries; ++i)
		EXPECT_EQ(bed.verify(kOtherPin), COS_DEV_PIN_VERIFY_FAIL);
	// After kTries-1 failures the next wrong PIN locks the PIN. From then on the right one is
	// refused too.
	EXPECT_EQ(bed.verify(kOtherPin), COS_DEV_PIN_LOCKED);
	EXPECT_EQ(bed.verify(kPin), COS_DEV_PIN_LOCKED);
}

TEST(VerinDisk, SamePinTravelsInDifferentBlocks)
{
	VerinBed bed;
	ASSERT_TRUE(bed.bed.redirected()) << "run under umockdev-wrapper";
	ASSERT_TRUE(bed.ready());
	bed.disk.setPin(kPin);
	ASSERT_EQ(bed.verify(kPin), COS_OK);
	ASSERT_EQ(bed.verify(kPin), COS_OK);

	// The two verifications used different challenges, so the same PIN went out as two different
	// blocks.
	const auto blocks = bed.disk.pinBlocks();
	ASSERT_EQ(blocks.size(), 2u);
	EXPECT_NE(blocks[0], blocks[1]);
	const auto challenges = bed.disk.challenges();
	ASSERT_EQ(challenges.size(), 2u);
	EXPECT_NE(challenges[0], challenges[1]);
	/* The PIN never shows in clear on the wire. */
	for (const auto &report : bed.hid.writtenReports())
		EXPECT_EQ(std::search(report.begin(), report.end(), kPin.begin(), kPin.begin() + 4),
			  report.end());
}

TEST(VerinDisk, ChangePinTakesTheNewPin)
{
	VerinBed bed;
	ASSERT_TRUE(bed.bed.redirected()) << "run under umockdev-wrapper";
	ASSERT_TRUE(bed.ready());
	bed.disk.setPin(kPin);

	/* A wrong old PIN changes nothing. */
	EXPECT_EQ(bed.change(kOtherPin, kOtherPin), COS_DEV_PIN_VERIFY_FAIL);
	// A failed change still sends its challenge and change command, as the command list below
	// shows.
	EXPECT_EQ(bed.disk.pin(), kPin);

	ASSERT_EQ(bed.change(kPin, kOtherPin), COS_OK);
	EXPECT_EQ(bed.disk.pin(), kOtherPin);
	EXPECT_EQ(bed.verify(kOtherPin), COS_OK);
	EXPECT_EQ(bed.verify(kPin), COS_DEV_PIN_VERIFY_FAIL);
	// The failed change, the good change, the verify with the new PIN and the failing verify with
	// the old one each fetch a challenge first.
	EXPECT_EQ(bed.disk.commands(),
		  (std::vector<uint8_t>{ kChallenge, kChange, kChallenge, kChange, kChallenge, kVerify,
					 kChallenge, kVerify }));
	EXPECT_EQ(bed.disk.badFrames(), 0u);
}

TEST(VerinDisk, BadPinArgumentsSendNothing)
{
	VerinBed bed;
	ASSERT_TRUE(bed.bed.redirected()) << "run under umockdev-wrapper";
	ASSERT_TRUE(bed.ready());
	const Bytes shortPin(kPin.begin(), kPin.end() - 1);
	Bytes longPin = kPin;
	longPin.push_back('x');
	_COSAPIContext *c = bed.connection;

	EXPECT_EQ(bed.verify(shortPin), COS_ARGUMENTBAD);
	EXPECT_EQ(bed.verify(longPin), COS_ARGUMENTBAD);
	EXPECT_EQ(COSAPI_VerifyPIN(c, nullptr, 1, nullptr, 16), COS_ARGUMENTBAD);
	EXPECT_EQ(bed.change(shortPin, kPin), COS_ARGUMENTBAD);
	EXPECT_EQ(bed.change(kPin, longPin), COS_ARGUMENTBAD);
	EXPECT_EQ(COSAPI_ChangePIN(c, nullptr, 1, kPin.data(), 16, nullptr, 16), COS_ARGUMENTBAD);
	EXPECT_EQ(COSAPI_ChangePIN(c, nullptr, 1, nullptr, 16, kPin.data(), 16), COS_ARGUMENTBAD);
	// Every bad length or null pointer is refused before any HID request is made.
	EXPECT_TRUE(bed.hid.requests().empty());
}

TEST(VerinDisk, BrokenChallengeRepliesStopBeforeThePinBlock)
{
	struct Case {
		const char *what;
		Bytes reply;
		COSRet expected;
	};
	/* A well-formed challenge reply is head (9 bytes), challenge (16),
	 * status word (2). */
	Bytes head = { 0xEF, 0x01, 0xFF, 0xFF, 0x07, 0x00, 0x00, 0x13, 0xB1 };
	auto challengeReply = [&](size_t challengeBytes, Bytes status) {
		Bytes out = head;
		out.insert(out.end(), challengeBytes, 0x5A);
		out.insert(out.end(), status.begin(), status.end());
		return out;
	};
	// Lengths: 9+13+2 gives 24 bytes. 9+14+2 gives 25, where a 16-byte challenge at offset 9 would
	// run into the status word. A well-formed reply is 9+16+2 = 27.
	const Case cases[] = {
		{ "24 bytes in all", challengeReply(13, { 0x90, 0x00 }), COS_IN_DATA_INVALID },
		{ "challenge overlaps the status word", challengeReply(14, { 0x90, 0x00 }),
		  COS_IN_DATA_INVALID },
		{ "no status word", Bytes{ 0x90 }, COS_DATA_LEN_ERROR },
		{ "refused", challengeReply(16, { 0x69, 0x85 }), COS_DEV_STATE_INVALID },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// A fresh bed per case, so tries and the command log start over.
		VerinBed bed;
		ASSERT_TRUE(bed.bed.redirected()) << "run under umockdev-wrapper";
		ASSERT_TRUE(bed.ready());
		bed.disk.setPin(kPin);
		// Set again before the change, so the change meets the same broken reply as the verify.
		bed.disk.replaceReply(kChallenge, c.reply);
		EXPECT_EQ(bed.verify(kPin), c.expected);
		bed.disk.replaceReply(kChallenge, c.reply);
		EXPECT_EQ(bed.change(kPin, kOtherPin), c.expected);
		// Only the two challenges are sent; neither call goes on to send a PIN block.
		EXPECT_EQ(bed.disk.commands(), (std::vector<uint8_t>{ kChallenge, kChallenge }));
		EXPECT_EQ(bed.disk.pin(), kPin);
	}
}

TEST(VerinDisk, VerifyReplyWithoutStatusWordIsAnError)
{
	VerinBed bed;
	ASSERT_TRUE(bed.bed.redirected()) << "run under umockdev-wrapper";
	ASSERT_TRUE(bed.ready());
	bed.disk.setPin(kPin);
	/* The challenge goes through; the answers to the block are cut short. */
	for (const Bytes &cut : { Bytes{}, Bytes{ 0x90 } }) {
		bed.disk.replaceReply(kVerify, cut);
		EXPECT_EQ(bed.verify(kPin), COS_DATA_LEN_ERROR);
		bed.disk.replaceReply(kChange, cut);
		EXPECT_EQ(bed.change(kPin, kPin), COS_DATA_LEN_ERROR);
	}
	// Two passes of verify and change, each of which sent its block before the cut reply came
	// back.
	EXPECT_EQ(bed.disk.pinBlocks().size(), 4u);
}

TEST(VerinDisk, TablesThatDoNotMarkSixteenPositionsSendNoBlock)
{
	VerinBed bed;
	ASSERT_TRUE(bed.bed.redirected()) << "run under umockdev-wrapper";
	ASSERT_TRUE(bed.ready());
	DiskSettings settings;
	// A duplicated filler position and a changed last new-PIN position each make the tables
	// invalid.
	settings.verinFillerPositions[1] = settings.verinFillerPositions[0];
	settings.verinNewPinPositions[15] = 32;
	DiskSettings::install(settings);
	EXPECT_EQ(bed.verify(kPin), COS_IN_DATA_INVALID);
	EXPECT_EQ(bed.change(kPin, kOtherPin), COS_IN_DATA_INVALID);
	// install sets the tables for every later caller. They are restored here, after the EXPECTs
	// rather than behind an ASSERT, so the following tests see the defaults.
	DiskSettings::restoreDefaults();
	// Bad tables are caught before any PIN block is sent.
	EXPECT_TRUE(bed.disk.pinBlocks().empty());
}

TEST(VerinDisk, DiskApiLocksOnly)
{
	VerinBed bed;
	ASSERT_TRUE(bed.bed.redirected()) << "run under umockdev-wrapper";
	ASSERT_TRUE(bed.ready());
	DiskAPI *disk = bed.diskAPI();
	ASSERT_NE(disk, nullptr);

	ASSERT_EQ(disk->lockDisk(bed.handle(), nullptr, 7), COS_OK);
	EXPECT_TRUE(bed.disk.locked());
	EXPECT_EQ(bed.hid.requests(),
		  (std::vector<Bytes>{ { 0xEF, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, 0xAD, 0x00,
					 0x00 } }));

	// A one-byte reply is too short. The four-byte reply after it is long enough but reports a
	// storage failure.
	bed.disk.replaceReply(0xAD, { 0x6A });
	EXPECT_EQ(disk->lockDisk(bed.handle(), nullptr, 1), COS_DATA_LEN_ERROR);
	bed.disk.replaceReply(0xAD, { 0xEF, 0x01, 0x65, 0x81 });
	EXPECT_EQ(disk->lockDisk(bed.handle(), nullptr, 1), COS_DEV_STORAGE_ERROR);

	uint64_t size = 0;
	unsigned char locked = 0;
	size_t count = 0;
	_COSAPI_LunInfo info{};
	unsigned char block[512] = {};
	EXPECT_EQ(disk->unlockDisk(bed.handle(), nullptr, 1), COS_NOT_SUPPORTED);
	EXPECT_EQ(disk->getLockStatus(bed.handle(), nullptr, 1, &locked), COS_NOT_SUPPORTED);
	EXPECT_EQ(disk->getSectorSize(bed.handle(), nullptr, &size), COS_NOT_SUPPORTED);
	EXPECT_EQ(disk->getPartitionInfo(bed.handle(), nullptr, &info, &count), COS_NOT_SUPPORTED);
	EXPECT_EQ(disk->setPartitionInfo(bed.handle(), nullptr, &info, 1), COS_NOT_SUPPORTED);
	EXPECT_EQ(disk->readBlockData(bed.handle(), nullptr, 0, block, sizeof(block)),
		  COS_NOT_SUPPORTED);
	EXPECT_EQ(disk->writeBlockData(bed.handle(), nullptr, 0, block, sizeof(block)),
		  COS_NOT_SUPPORTED);
	// The three lock calls are the only requests; every refused call sends nothing.
	EXPECT_EQ(bed.hid.requests().size(), 3u);
}

TEST(VerinDisk, ObjectsWithoutTransportOrParser)
{
	BaseAPIEx_HIDKey transport;
	// With no transport the calls fail as COS_BASEAPI_INVALID. With a transport but no parser they
	// fail as COS_RECVPARSER_INVALID.
	AuthAPI_FPDiskVERIN noTransport(nullptr);
	AuthAPI_FPDiskVERIN noParser(&transport, nullptr);
	EXPECT_EQ(noTransport.verifyPIN(nullptr, nullptr, 1, kPin.data(), 16), COS_BASEAPI_INVALID);
	EXPECT_EQ(noParser.verifyPIN(nullptr, nullptr, 1, kPin.data(), 16), COS_RECVPARSER_INVALID);
	EXPECT_EQ(noParser.changePIN(nullptr, nullptr, 1, kPin.data(), 16, kPin.data(), 16),
		  COS_RECVPARSER_INVALID);
	DiskAPI_FPDiskVERIN diskNoTransport(nullptr);
	DiskAPI_FPDiskVERIN diskNoParser(&transport, nullptr);
	EXPECT_EQ(diskNoTransport.lockDisk(nullptr, nullptr, 1), COS_BASEAPI_INVALID);
	EXPECT_EQ(diskNoParser.lockDisk(nullptr, nullptr, 1), COS_RECVPARSER_INVALID);
}

} /* namespace */
