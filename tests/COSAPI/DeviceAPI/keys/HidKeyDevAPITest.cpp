/* The HID key device APIs: serial numbers (the legacy key's as upper-case
 * hexadecimal text in its own one-byte-header reports), challenge, serial
 * writing and raw commands; the short replies that are refused. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "COSAPI/COSRet.h"
#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/DeviceAPI/Key/DevAPI_HIDKey.h"
#include "COSAPI/DeviceAPI/Key/DevAPI_HIDLegacyKey.h"
#include "COSAPI/DeviceAPI/Key/DevAPI_ModuleKey.h"
#include "sim/fpmodule/FpSimDevice.h"
#include "sim/hidkey/HidKeySim.h"
#include "sim/key/FpKeyModel.h"

namespace {

using cosapi::sim::FpKeyModel;
using cosapi::sim::HidKeySim;
using Bytes = std::vector<unsigned char>;

// Tests the HID key device APIs against an FpKeyModel that answers each APDU arriving through the
// HidKeySim, reached by the FpSimDevice handle. Rig builds that chain once per test: the model's
// flavour picks the card's behaviour, and the optional layout picks the report format, for example
// the legacy key's. The API under test talks through Rig's own BaseAPIEx_HIDKey with that handle.
// overrideNext swaps the model's next reply to one INS so that refusals and short or long replies
// can be produced. Each test then checks the API's return code, its output, and the bytes recorded
// by requests(), commands() and reads(), and confirms the simulator logged no protocol violations.
struct Rig {
	// Members are initialized in declaration order, so the model and hid exist before device is
	// built on hid.
	explicit Rig(FpKeyModel::Flavour flavour, HidKeySim::Layout layout = HidKeySim::Layout())
		: model(flavour), hid(layout), device(hid)
	{
		// The handler captures this, so every APDU the simulator receives is answered by this
		// Rig's model.
		hid.setHandler([this](const Bytes &apdu) { return model.answer(apdu); });
	}
	DevHandle *handle() { return device.handle(); }

	FpKeyModel model;
	HidKeySim hid;
	cosapi::sim::FpSimDevice device;
	BaseAPIEx_HIDKey adapter;
};

TEST(HidKeyDevAPI, SerialNumberFromBytesNineToSixteen)
{
	Rig rig(FpKeyModel::Flavour::FeKey);
	DevAPI_HIDKey api(&rig.adapter);
	rig.model.setSerial({ 'A', 'B', 'C', 'D', '1', '2', '3', '4' });
	_COSAPI_DevInfo info;
	// Filling the record with 0xEE shows that the API wrote the 8 text bytes and a terminating
	// zero.
	std::memset(&info, 0xEE, sizeof(info));
	ASSERT_EQ(api.getDeviceInfo(rig.handle(), nullptr, 0x8, &info), COS_OK);
	EXPECT_EQ(std::string(reinterpret_cast<char *>(info.pbSerialNumber)), "ABCD1234");
	// Le 25 is the 0x19 in the extended request below.
	EXPECT_EQ(rig.model.commands().back().le, 25u);
	/* Extended form: CLA INS P1 P2 00 Le(2). */
	EXPECT_EQ(rig.hid.requests().back(), Bytes({ 0x80, 0x30, 0x00, 0x00, 0x00, 0x00, 0x19 }));
	/* A refusal is the mapped status word, not a short reply. */
	rig.model.overrideNext(0x30, { 0x6A, 0x82 });
	// The 6A 82 status word is turned into COS_FILE_NOT_FOUND.
	EXPECT_EQ(api.getDeviceInfo(rig.handle(), nullptr, 0x8, &info), COS_FILE_NOT_FOUND);

	/* Exactly 17 data bytes are enough; 16 are not. */
	Bytes seventeen(17, 0x00);
	seventeen.insert(seventeen.end(), { 0x90, 0x00 });
	rig.model.overrideNext(0x30, seventeen);
	EXPECT_EQ(api.getDeviceInfo(rig.handle(), nullptr, 0x8, &info), COS_OK);
	Bytes sixteen(16, 0x00);
	sixteen.insert(sixteen.end(), { 0x90, 0x00 });
	rig.model.overrideNext(0x30, sixteen);
	// Sixteen data bytes, counted before the 2-byte status word, are one too few.
	EXPECT_EQ(api.getDeviceInfo(rig.handle(), nullptr, 0x8, &info), COS_RECEIVE_DATA_INVALID);
	// Only the serial number (0x8) is supported here.
	EXPECT_EQ(api.getDeviceInfo(rig.handle(), nullptr, 0x10, &info), COS_NOT_SUPPORTED);
	EXPECT_EQ(rig.hid.violations(), 0u);
}

TEST(HidKeyDevAPI, LegacyKeySerialAsHexText)
{
	Rig rig(FpKeyModel::Flavour::FeKey, HidKeySim::legacyKeyLayout());
	DevAPI_HIDLegacyKey api(&rig.adapter);
	// Eight serial bytes become 16 upper-case hex characters.
	rig.model.setSerial({ 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF });
	_COSAPI_DevInfo info{};
	ASSERT_EQ(api.getDeviceInfo(rig.handle(), nullptr, 0x8, &info), COS_OK);
	EXPECT_EQ(std::string(reinterpret_cast<char *>(info.pbSerialNumber)), "0123456789ABCDEF");
	/* Short form: CLA INS P1 P2 Le. */
	EXPECT_EQ(rig.hid.requests().back(), Bytes({ 0x80, 0x30, 0x00, 0x00, 0x19 }));

	Bytes sixteen(16, 0x00);
	sixteen.insert(sixteen.end(), { 0x90, 0x00 });
	rig.model.overrideNext(0x30, sixteen);
	// The legacy key reports a short reply as COS_UNKOWN, where DevAPI_HIDKey gives
	// COS_RECEIVE_DATA_INVALID.
	EXPECT_EQ(api.getDeviceInfo(rig.handle(), nullptr, 0x8, &info), COS_UNKOWN);
	EXPECT_EQ(api.getDeviceInfo(rig.handle(), nullptr, 0x10, &info), COS_NOT_SUPPORTED);
	uint32_t mask = 0;
	EXPECT_EQ(api.getSupportedDevInfo(&mask), COS_OK);
	EXPECT_EQ(mask, 0x8u);

	/* One reply report of 255 bytes and the extra report after it. */
	const size_t readsBefore = rig.hid.reads();
	ASSERT_EQ(api.getDeviceInfo(rig.handle(), nullptr, 0x8, &info), COS_OK);
	EXPECT_EQ(rig.hid.reads() - readsBefore, 2u);

	/* Raw commands travel in the same one-byte-header reports. */
	const unsigned char raw[5] = { 0x80, 0x30, 0x00, 0x00, 0x19 };
	unsigned char reply[32];
	size_t replyLength = sizeof(reply);
	ASSERT_EQ(api.sendCommand(rig.handle(), nullptr, raw, sizeof(raw), reply, &replyLength),
		  COS_OK);
	EXPECT_EQ(rig.hid.requests().back(), Bytes(raw, raw + sizeof(raw)));
	/* Le 25 answered in full, the status word left in. */
	ASSERT_EQ(replyLength, 27u);
	EXPECT_EQ(Bytes(reply + 25, reply + 27), Bytes({ 0x90, 0x00 }));
	EXPECT_EQ(rig.hid.violations(), 0u);
}

TEST(HidKeyDevAPI, ChallengeSerialWritingAndRawCommands)
{
	Rig rig(FpKeyModel::Flavour::FeKey);
	DevAPI_HIDKey api(&rig.adapter);

	unsigned char challenge[8];
	// A 4-byte buffer cannot hold the 8-byte challenge; the call fails and keeps the caller's 4.
	size_t length = 4;
	EXPECT_EQ(api.getChallenge(rig.handle(), nullptr, challenge, &length), COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 4u);
	unsigned char room[16];
	length = sizeof(room);
	// With 16 bytes of room the length is set to 8, so the challenge size is fixed, not taken from
	// the buffer.
	ASSERT_EQ(api.getChallenge(rig.handle(), nullptr, room, &length), COS_OK);
	EXPECT_EQ(length, 8u);
	length = sizeof(challenge);
	ASSERT_EQ(api.getChallenge(rig.handle(), nullptr, challenge, &length), COS_OK);
	EXPECT_EQ(length, 8u);
	// The challenge request is the short form, with Le 00.
	EXPECT_EQ(rig.hid.requests().back(), Bytes({ 0x00, 0xFA, 0x00, 0x00, 0x00 }));
	EXPECT_EQ(api.getChallenge(rig.handle(), nullptr, nullptr, &length), COS_ARGUMENTBAD);

	const unsigned char serial[4] = { 'S', 'N', '0', '1' };
	// The serial travels as 80 38 00 00, Lc 04 and the data, and the model stores it.
	ASSERT_EQ(api.writeSN(rig.handle(), nullptr, serial, sizeof(serial)), COS_OK);
	EXPECT_EQ(rig.hid.requests().back(), Bytes({ 0x80, 0x38, 0x00, 0x00, 0x04, 'S', 'N', '0', '1' }));
	EXPECT_EQ(rig.model.serial(), Bytes({ 'S', 'N', '0', '1' }));
	EXPECT_EQ(api.writeSN(rig.handle(), nullptr, static_cast<const unsigned char *>(nullptr),
			      size_t(0)),
		  COS_ARGUMENTBAD);

	/* Raw bytes go out as they are; the reply comes back unmapped. */
	const unsigned char raw[4] = { 0x80, 0x7F, 0x00, 0x00 };
	// A null output with length 0 only asks for the reply size.
	size_t replyLength = 0;
	ASSERT_EQ(api.sendCommand(rig.handle(), nullptr, raw, sizeof(raw),
				  static_cast<unsigned char *>(nullptr), &replyLength),
		  COS_OK);
	EXPECT_EQ(replyLength, 2u); /* 6E00: the FE key knows no class 80 command */
	unsigned char reply[2];
	ASSERT_EQ(api.sendCommand(rig.handle(), nullptr, raw, sizeof(raw), reply, &replyLength),
		  COS_OK);
	// The status word arrives as data with COS_OK rather than being turned into an error code.
	EXPECT_EQ(Bytes(reply, reply + 2), Bytes({ 0x6E, 0x00 }));
	/* One byte short: refused, the caller's length kept. */
	replyLength = 1;
	EXPECT_EQ(api.sendCommand(rig.handle(), nullptr, raw, sizeof(raw), reply, &replyLength),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(replyLength, 1u);
	// A null length pointer gives COS_BASEAPI_INVALID, not COS_ARGUMENTBAD.
	EXPECT_EQ(api.sendCommand(rig.handle(), nullptr, raw, sizeof(raw), reply,
				  static_cast<size_t *>(nullptr)),
		  COS_BASEAPI_INVALID);
}

// Mask 0x8018 combines the feature word (0x10, INS 3A), the serial (0x8, INS 39) and the version
// text (0x8000, INS 77).
TEST(HidKeyDevAPI, ModuleKeyStopsAtTheFirstFailure)
{
	Rig rig(FpKeyModel::Flavour::ModuleKey);
	DevAPI_ModuleKey api(&rig.adapter);
	_COSAPI_DevInfo info{};
	rig.model.overrideNext(0x3A, { 0x6A, 0x82 });
	// The refused word command ends the call, so serial and version are never asked for.
	EXPECT_EQ(api.getDeviceInfo(rig.handle(), nullptr, 0x8018, &info), COS_FILE_NOT_FOUND);
	ASSERT_EQ(rig.model.commands().size(), 1u);
	EXPECT_EQ(rig.model.commands()[0].ins, 0x3A);

	/* A device word of three bytes, a version text of 128. */
	rig.model.overrideNext(0x3A, { 1, 2, 3, 0x90, 0x00 });
	// A feature word needs 4 data bytes, so 3 are refused.
	EXPECT_EQ(api.getDeviceInfo(rig.handle(), nullptr, 0x10, &info), COS_RECEIVE_DATA_INVALID);
	Bytes longText(128, 'v');
	longText.insert(longText.end(), { 0x90, 0x00 });
	rig.model.overrideNext(0x77, longText);
	// A 128-byte version text is refused; the 127 bytes below fit together with their terminating
	// zero.
	EXPECT_EQ(api.getDeviceInfo(rig.handle(), nullptr, 0x8000, &info), COS_RECEIVE_DATA_INVALID);

	/* The word in memory order; the serial's first eight bytes; a version
	 * text of 127 bytes and its zero. */
	std::memset(&info, 0xEE, sizeof(info));
	// The serial area is cleared so the check below shows that only eight bytes were copied.
	std::memset(info.pbSerialNumber, 0x00, sizeof(info.pbSerialNumber));
	rig.model.overrideNext(0x3A, { 0x01, 0x02, 0x03, 0x04, 0x90, 0x00 });
	Bytes serial32(32);
	// Serial bytes run 0x41 upward, so a ninth byte copied would show up as 0x49.
	for (size_t i = 0; i < serial32.size(); ++i)
		serial32[i] = static_cast<uint8_t>(0x41 + i);
	Bytes serialReply = serial32;
	serialReply.insert(serialReply.end(), { 0x90, 0x00 });
	rig.model.overrideNext(0x39, serialReply);
	Bytes text(127, 'v');
	text.insert(text.end(), { 0x90, 0x00 });
	rig.model.overrideNext(0x77, text);
	ASSERT_EQ(api.getDeviceInfo(rig.handle(), nullptr, 0x8018, &info), COS_OK);
	const unsigned char word[4] = { 0x01, 0x02, 0x03, 0x04 };
	// The word is compared byte by byte, so the reply's bytes land in memory as sent, whatever the
	// host byte order.
	EXPECT_EQ(std::memcmp(&info.featureWord, word, sizeof(word)), 0);
	EXPECT_EQ(Bytes(info.pbSerialNumber, info.pbSerialNumber + 9),
		  Bytes({ 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x00 }));
	EXPECT_EQ(std::string(info.firmwareVersion), std::string(127, 'v'));
	rig.model.overrideNext(0x77, { 'v', '1', 0x90, 0x00 });
	ASSERT_EQ(api.getDeviceInfo(rig.handle(), nullptr, 0x8000, &info), COS_OK);
	EXPECT_EQ(std::string(info.firmwareVersion), "v1");
	// A leading byte makes 33 data bytes, which is refused where 32 were taken.
	serialReply.insert(serialReply.begin(), 0x40);
	rig.model.overrideNext(0x39, serialReply);
	EXPECT_EQ(api.getDeviceInfo(rig.handle(), nullptr, 0x8, &info), COS_RECEIVE_DATA_INVALID);

	/* In order: word, serial, version. */
	const size_t before = rig.model.commands().size();
	ASSERT_EQ(api.getDeviceInfo(rig.handle(), nullptr, 0x8018, &info), COS_OK);
	const auto commands = rig.model.commands();
	ASSERT_EQ(commands.size(), before + 3);
	EXPECT_EQ(commands[before].ins, 0x3A);
	EXPECT_EQ(commands[before + 1].ins, 0x39);
	EXPECT_EQ(commands[before + 2].ins, 0x77);
}

TEST(HidKeyDevAPI, WithoutTransport)
{
	DevAPI_HIDKey hidKey(nullptr);
	DevAPI_ModuleKey moduleKey(nullptr);
	DevAPI_HIDLegacyKey legacy(nullptr);
	_COSAPI_DevInfo info{};
	EXPECT_EQ(hidKey.getDeviceInfo(nullptr, nullptr, 0x8, &info), COS_BASEAPI_INVALID);
	EXPECT_EQ(moduleKey.getDeviceInfo(nullptr, nullptr, 0x8, &info), COS_BASEAPI_INVALID);
	EXPECT_EQ(legacy.getDeviceInfo(nullptr, nullptr, 0x8, &info), COS_BASEAPI_INVALID);
	EXPECT_EQ(hidKey.initdevice(nullptr, nullptr, nullptr, 0), COS_BASEAPI_INVALID);
	uint32_t mask = 0;
	EXPECT_EQ(moduleKey.getSupportedDevInfo(&mask), COS_OK);
	// The module key supports all three flags; with no transport, only the null-pointer check is
	// left for getSupportedDevInfo.
	EXPECT_EQ(mask, 0x8018u);
	EXPECT_EQ(legacy.getSupportedDevInfo(nullptr), COS_ARGUMENTBAD);
}

} /* namespace */
