/* The operations of the match-on-chip WBF module device API besides device
 * information and the channel: LED, format, signing, boot-loader switch,
 * firmware clear, autosuspend, raw commands, and the refusals without a
 * transport adapter or a status parser. */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "WBFModuleFixture.h"
#include "sim/fpmodule/FpSimCodec.h"

namespace {

using namespace devapitest;
using cosapi::sim::FpSimCodec;

/* The wire form of a plain module command, from the simulator's codec. */
Bytes wireCommand(const Bytes &body)
{
	// Builds the wire bytes of a plain command with the simulator's codec: the body is framed with
	// 0x00 and then tagged.
	return FpSimCodec::tagged(FpSimCodec::frame(body, 0x00));
}

class Operations : public WBFModule
{
};

TEST_F(Operations, LedFollowsTheStateAndIgnoresTheFirstNumber)
{
	struct Row {
		uint32_t first;
		uint32_t state;
		std::vector<uint8_t> commands;
		bool ledOn;
	};
	// State 1 sends F3 and state 0 sends F4. Any other state, such as 2 or 0xFFFFFFFF, returns
	// COS_OK with no command and leaves the LED as it was. The first number (77, 5) changes
	// nothing.
	const Row rows[] = {
		{ 0, 1, { 0xF3 }, true },
		{ 77, 0, { 0xF4 }, false },
		{ 0, 1, { 0xF3 }, true },
		{ 0, 2, {}, true },
		{ 5, 0xFFFFFFFFu, {}, true },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.state);
		const size_t m = mark();
		EXPECT_EQ(api.controlLED(handle(), nullptr, row.first, row.state), COS_OK);
		EXPECT_EQ(commandsSince(m), row.commands);
		EXPECT_EQ(model.state().ledOn, row.ledOn);
	}
	// The last request is the F3 of the third row, and its body is the bare command byte.
	EXPECT_EQ(lastRequest().body, hex("F3")) << "no data with the LED commands";
	// Status D0 maps to COS_DEV_WAITING.
	sim.script(0xF3, { FpReply::withStatus(0xD0) });
	EXPECT_EQ(api.controlLED(handle(), nullptr, 0, 1), COS_DEV_WAITING);
}

TEST_F(Operations, FormatSendsTheBareCommand)
{
	const Bytes ignored = hex("01 02 03");
	// The number 9 and the data are both ignored; the body is B2 alone.
	ASSERT_EQ(api.formatDevice(handle(), nullptr, 9, ignored.data(), ignored.size()), COS_OK);
	EXPECT_EQ(lastRequest().body, hex("B2"));
	EXPECT_EQ(model.state().formats, 1u);
	sim.script(0xB2, { FpReply::withStatus(0xE9) });
	// Status E9 maps to COS_DEV_STORAGE_ERROR.
	EXPECT_EQ(api.formatDevice(handle(), nullptr, 0, nullptr, 0), COS_DEV_STORAGE_ERROR);
}

TEST_F(Operations, SignatureComesBackByTheOutputRule)
{
	const Bytes message = ascii("challenge 0123456789");
	// A null output buffer is a size query, yet it still runs the B4 exchange with the message and
	// reports 64.
	size_t length = 0;
	ASSERT_EQ(api.signWithSM2(handle(), nullptr, message.data(), message.size(), nullptr,
				  &length),
		  COS_OK);
	EXPECT_EQ(length, 64u);
	EXPECT_EQ(lastRequest().body, cat(hex("B4"), message));

	unsigned char signature[100];
	// Room for 63 bytes gives COS_BUFFER_TOO_SMALL and leaves the length at 63, not 64.
	length = 63;
	EXPECT_EQ(api.signWithSM2(handle(), nullptr, message.data(), message.size(), signature,
				  &length),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 63u);

	length = sizeof(signature);
	ASSERT_EQ(api.signWithSM2(handle(), nullptr, message.data(), message.size(), signature,
				  &length),
		  COS_OK);
	ASSERT_EQ(length, 64u);
	/* The module's own signature, checked with its public key. */
	const Bytes &pub = model.keyPair().publicKey();
	// The 64 bytes verify against the model's public key, so they are passed through as the
	// module's signature. The null, 0 pair leaves the signer id out.
	EXPECT_EQ(CommUtil_sm2_verify_signature(pub.data(), pub.size(), nullptr, 0, message.data(),
						message.size(), signature, 64),
		  COMMUTIL_OK);

	// A null length pointer is refused before any request.
	const size_t m = mark();
	EXPECT_EQ(api.signWithSM2(handle(), nullptr, message.data(), message.size(), signature,
				  nullptr),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(mark(), m);
	// Status EA maps to COS_DEV_TIMEOUT, and on failure the length stays at the caller's buffer
	// size.
	sim.script(0xB4, { FpReply::withStatus(0xEA) });
	length = sizeof(signature);
	EXPECT_EQ(api.signWithSM2(handle(), nullptr, message.data(), message.size(), signature,
				  &length),
		  COS_DEV_TIMEOUT);
	EXPECT_EQ(length, sizeof(signature));
}

TEST_F(Operations, LoaderSwitchSendsTheArgumentOfItsVersion)
{
	/* As the library calls it: through the interface, 64-bit leading values. */
	DevAPI &base = api;
	// Mode 1 sends FD and the installed loaderArgumentV1 (11 22 33 44 from the fixture),
	// unencrypted; the two leading values are ignored.
	ASSERT_EQ(base.toLoader(handle(), nullptr, uint64_t(0), uint64_t(0), 1), COS_OK);
	EXPECT_EQ(lastRequest().body, hex("FD 11 22 33 44"));
	EXPECT_EQ(model.state().loaderVersion, 1);
	EXPECT_FALSE(lastRequest().encrypted);

	// Mode 3 sends loaderArgumentV2, and the model records loader version 2.
	ASSERT_EQ(base.toLoader(handle(), nullptr, uint64_t(9), uint64_t(9), 3), COS_OK);
	EXPECT_EQ(lastRequest().body, hex("FD 55 66 77 88"));
	EXPECT_EQ(model.state().loaderVersion, 2);

	const size_t m = mark();
	// Only modes 1 and 3 are accepted; the others are refused with no request.
	for (int mode : { 0, 2, 4, -1 })
		EXPECT_EQ(base.toLoader(handle(), nullptr, uint64_t(0), uint64_t(0), mode),
			  COS_ARGUMENTBAD);
	EXPECT_EQ(mark(), m);

	// The two named helpers each send one FD, for version 1 and version 2.
	EXPECT_EQ(api.fpModuleToLoader(handle(), nullptr), COS_OK);
	EXPECT_EQ(api.fpModuleToLoader_v2(handle(), nullptr), COS_OK);
	EXPECT_EQ(commandsSince(m), (std::vector<uint8_t>{ 0xFD, 0xFD }));
}

TEST_F(Operations, LoaderSwitchOutcomes)
{
	/* The module resets instead of answering: every attempt's read fails,
	 * and the switch counts as done. */
	model.setResetOnLoaderSwitch(true);
	// Four writes mean four attempts, each with a failed read, and the result is still COS_OK.
	EXPECT_EQ(api.toLoader(handle(), nullptr, 0ul, 0ul, 1), COS_OK);
	EXPECT_EQ(sim.writes(), 4u);
	model.setResetOnLoaderSwitch(false);

	struct Row {
		const char *what;
		FpReply reply;
		COSRet result;
	};
	// Silence, status FC, status FA and unframed bytes map to these codes on the loader switch.
	const Row rows[] = {
		{ "no answer", FpReply::silence(), COS_DEV_TIMEOUT },
		{ "refused", FpReply::withStatus(0xFC), COS_COMMAND_INVALID },
		{ "busy", FpReply::withStatus(0xFA), COS_DEV_STATE_INVALID },
		{ "corrupt", FpReply::rawBytes(ascii("KRVN?")), COS_RECEIVE_DATA_INVALID },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		sim.script(0xFD, { row.reply });
		EXPECT_EQ(api.toLoader(handle(), nullptr, 0ul, 0ul, 3), row.result);
	}
	/* A write that fails for another reason than a lost connection. */
	sim.failNextWrite(DEVIO_TIMEOUT);
	EXPECT_EQ(api.toLoader(handle(), nullptr, 0ul, 0ul, 1), COS_DEV_TIMEOUT);
	sim.failNextWrite(DEVIO_COMMUNICATE_FAIL);
	EXPECT_EQ(api.toLoader(handle(), nullptr, 0ul, 0ul, 1), COS_OK);
}

TEST_F(Operations, LoaderSwitchWithoutReplyOnlyWrites)
{
	// A third argument of 0 turns off the reply; both classes default to 1.
	DevAPI_WBFMOCFPModule quiet(&adapter, kCosType, 0);
	DevAPI_WBFMOCFPModulePure quietPure(&adapter, 0);
	EXPECT_EQ(quiet.expectReply(), 0);
	EXPECT_EQ(api.expectReply(), 1);
	EXPECT_EQ(DevAPI_WBFMOCFPModulePure(&adapter).expectReply(), 1);

	// Without a reply, one mode-1 transfer carries the framed FD command, and the model still
	// switches to version 2.
	ASSERT_EQ(quiet.toLoader(handle(), nullptr, 0ul, 0ul, 3), COS_OK);
	auto transfers = sim.transfers();
	ASSERT_EQ(transfers.size(), 1u);
	EXPECT_EQ(transfers[0].mode, 1u);
	EXPECT_EQ(transfers[0].written, wireCommand(hex("FD 55 66 77 88")));
	EXPECT_EQ(model.state().loaderVersion, 2);

	/* The write's result is not looked at. */
	sim.failNextWrite(DEVIO_CONNECT_FAIL);
	EXPECT_EQ(quietPure.toLoader(handle(), nullptr, 0ul, 0ul, 1), COS_OK);
	transfers = sim.transfers();
	ASSERT_EQ(transfers.size(), 2u);
	EXPECT_EQ(transfers[1].mode, 1u);
}

TEST_F(Operations, ClearFirmwareSendsTheEraseAuthorization)
{
	// clearCOS sends FE and the installed 128-byte erase block; its three numbers are ignored.
	// clearUserCOS succeeds on the same model.
	ASSERT_EQ(api.clearCOS(handle(), nullptr, 1, 2, 3), COS_OK);
	EXPECT_EQ(lastRequest().body, cat(hex("FE"), testEraseBlock()));
	EXPECT_TRUE(model.state().firmwareCleared);
	EXPECT_EQ(api.clearUserCOS(handle(), nullptr), COS_OK);

	/* Until the product installs its values the compiled-in block goes. */
	FPModuleDevSettings::restoreDefaults();
	// With the defaults restored, the compiled-in block goes out (its first bytes match
	// FPModuleDevSettingsTest). The model rejects it, so the call returns COS_COMMAND_INVALID; the
	// body is 1 + 128 = 129 bytes.
	EXPECT_EQ(api.clearCOS(handle(), nullptr), COS_COMMAND_INVALID);
	const Bytes body = lastRequest().body;
	ASSERT_EQ(body.size(), 129u);
	EXPECT_EQ(Bytes(body.begin(), body.begin() + 5), hex("FE 03 19 3B 0B"));
}

TEST_F(Operations, AutosuspendIsATransportRequestOnly)
{
	_cosDeviceContext ctx;
	std::memset(&ctx, 0, sizeof(ctx));
	ctx.hasTimeout = 1;
	ctx.timeout = 128;
	const _cosDeviceContext before = ctx;
	// Unlike getDeviceInfo, this passes the context's 128 ms timeout to the transfer, and it does
	// not modify the context.
	ASSERT_EQ(api.setUSBSelectiveSuspend(handle(), &ctx, 800), COS_OK);
	ASSERT_EQ(api.setUSBSelectiveSuspend(handle(), nullptr, 1234), COS_OK);
	DevAPI_WBFMOCFPModulePure pure(&adapter);
	ASSERT_EQ(pure.setUSBSelectiveSuspend(handle(), nullptr, 5), COS_OK);

	const auto transfers = sim.transfers();
	ASSERT_EQ(transfers.size(), 3u);
	const uint64_t idle[] = { 800, 1234, 5 };
	for (size_t i = 0; i < transfers.size(); ++i) {
		// Each call is one transport request with option 8 and the idle time in milliseconds; the
		// pure object behaves the same.
		EXPECT_EQ(transfers[i].option, 8u);
		ASSERT_TRUE(transfers[i].idleMs.has_value());
		EXPECT_EQ(*transfers[i].idleMs, idle[i]);
	}
	EXPECT_TRUE(transfers[0].hasTimeout);
	EXPECT_EQ(transfers[0].timeoutMs, 128u);
	EXPECT_TRUE(sim.requests().empty()) << "the module sees nothing";
	EXPECT_EQ(std::memcmp(&ctx, &before, sizeof(ctx)), 0);
}

TEST_F(Operations, RawModuleFramesComeBackUnmapped)
{
	// A complete module frame: 4-byte header, two zero bytes, length 0001 and the command B7. The
	// API rebuilds it with a CRC before sending.
	const Bytes frame = hex("EF01FFFF 00 00 0001 B7");
	size_t length = 0;
	ASSERT_EQ(api.sendCommand(handle(), nullptr, frame.data(), frame.size(), nullptr, &length),
		  COS_OK);
	// A null output buffer reports the reply frame's size: 4 + 2 + 2 + 2 = 10 bytes.
	EXPECT_EQ(length, 10u);
	/* The framing added the CRC; the module took a sound frame. */
	EXPECT_EQ(lastRequest().wire, wireCommand(hex("B7")));
	EXPECT_TRUE(lastRequest().crcOk);

	unsigned char out[64];
	// Nine bytes of room give COS_BUFFER_TOO_SMALL, and the length is left at 9.
	length = 9;
	EXPECT_EQ(api.sendCommand(handle(), nullptr, frame.data(), frame.size(), out, &length),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 9u);

	/* Through the interface, as COSAPI_SendCommand calls it. */
	DevAPI &base = api;
	length = sizeof(out);
	ASSERT_EQ(base.sendCommand(handle(), nullptr, frame.data(), frame.size(), out, &length),
		  COS_OK);
	EXPECT_EQ(Bytes(out, out + length), hex("EF01FFFF 00 00 0002 00 07"));

	/* A failing status is the caller's to read. */
	sim.script(0xB7, { FpReply::withStatus(0xE2) });
	length = sizeof(out);
	// Type 1 of sendCommandEx is the framed path. Status E2 comes back inside the frame while the
	// call itself returns COS_OK.
	ASSERT_EQ(base.sendCommandEx(handle(), nullptr, 1, frame.data(), frame.size(), out, &length),
		  COS_OK);
	EXPECT_EQ(Bytes(out, out + length), hex("EF01FFFF 00 00 0001 E2"));

	sim.script(0xB7, { FpReply::silence() });
	length = sizeof(out);
	// Silence still maps to COS_DEV_TIMEOUT on this path.
	EXPECT_EQ(api.sendCommand(handle(), nullptr, frame.data(), frame.size(), out, &length),
		  COS_DEV_TIMEOUT);
	/* Too short to hold a frame header and a body: refused, not sent. */
	const size_t m = mark();
	// Eight bytes hold only the header fields (4 + 2 + 2) with no body, so the call is refused
	// before anything is sent.
	EXPECT_EQ(api.sendCommand(handle(), nullptr, frame.data(), 8, out, &length),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(mark(), m);
}

TEST_F(Operations, RawByteStreamsAndRefusedTypes)
{
	FpReply answer;
	answer.body = hex("CA FE BA BE");
	// Type 2 sends the bytes as a raw stream: the wire form is the tag, C0, a 0003 length and the
	// data. Only the answer's body is returned.
	sim.script(FpModuleSim::kRaw, { answer });
	const Bytes stream = hex("01 02 03");
	unsigned char out[16];
	size_t length = sizeof(out);
	ASSERT_EQ(api.sendCommandEx(handle(), nullptr, 2, stream.data(), stream.size(), out, &length),
		  COS_OK);
	EXPECT_EQ(lastRequest().wire, hex("4B52564E C0 0003 010203"));
	EXPECT_EQ(Bytes(out, out + length), hex("CA FE BA BE"));

	// Types 0, 3, 4 and -1 return COS_NOT_SUPPORTED.
	for (_COSAPI_CMDSET_TYPE type : { 0, 3, 4, -1 }) {
		length = sizeof(out);
		EXPECT_EQ(api.sendCommandEx(handle(), nullptr, type, stream.data(), stream.size(), out,
					    &length),
			  COS_NOT_SUPPORTED);
	}
	/* Missing data or length pointer. */
	length = sizeof(out);
	// A null data or length pointer gives COS_BASEAPI_INVALID, even for the unknown type 7, so the
	// pointers are checked before the type.
	EXPECT_EQ(api.sendCommand(handle(), nullptr, nullptr, 3, out, &length), COS_BASEAPI_INVALID);
	EXPECT_EQ(api.sendCommand(handle(), nullptr, stream.data(), 3, out, nullptr),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(api.sendCommandEx(handle(), nullptr, 2, nullptr, 3, out, &length),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(api.sendCommandEx(handle(), nullptr, 7, stream.data(), 3, out, nullptr),
		  COS_BASEAPI_INVALID);
	// Only the type-2 stream reached the module.
	EXPECT_EQ(sim.requests().size(), 1u);
}

/* Every operation that needs the adapter refuses without one. */
TEST(WBFModuleRefusals, NoTransportAdapter)
{
	// With a null adapter every listed call returns COS_BASEAPI_INVALID, including controlLED with
	// state 2, which otherwise sends nothing.
	DevAPI_WBFMOCFPModule api(nullptr, kCosType);
	DevAPI &base = api;
	_COSAPI_DevInfo info;
	unsigned char buffer[64];
	size_t length = sizeof(buffer);
	const Bytes key(16, 0x01);
	const std::vector<std::pair<const char *, std::function<COSRet()>>> calls = {
		{ "getDeviceInfo", [&] { return api.getDeviceInfo(nullptr, nullptr, 0x8, &info); } },
		{ "formatDevice", [&] { return api.formatDevice(nullptr, nullptr, 0, nullptr, 0); } },
		{ "signWithSM2", [&] { return api.signWithSM2(nullptr, nullptr, key.data(), 16, buffer, &length); } },
		{ "initdevice", [&] { return api.initdevice(nullptr, nullptr, nullptr, 0); } },
		{ "setCommCryptKey", [&] { return api.setCommCryptKey(nullptr, nullptr, key.data(), 16); } },
		{ "setCommCryptKey(none)", [&] { return api.setCommCryptKey(nullptr, nullptr, nullptr, 0); } },
		{ "importCommCryptKey", [&] { return api.importCommCryptKey(nullptr, nullptr, key.data(), 16); } },
		{ "clearCOS", [&] { return base.clearCOS(nullptr, nullptr); } },
		{ "toLoader 1", [&] { return base.toLoader(nullptr, nullptr, uint64_t(0), uint64_t(0), 1); } },
		{ "toLoader 3", [&] { return base.toLoader(nullptr, nullptr, uint64_t(0), uint64_t(0), 3); } },
		{ "sendCommand", [&] { return base.sendCommand(nullptr, nullptr, key.data(), size_t(16), buffer, &length); } },
		{ "sendCommandEx", [&] { return base.sendCommandEx(nullptr, nullptr, 1, key.data(), size_t(16), buffer, &length); } },
		{ "setUSBSelectiveSuspend", [&] { return api.setUSBSelectiveSuspend(nullptr, nullptr, 800); } },
		{ "controlLED", [&] { return api.controlLED(nullptr, nullptr, 0, 1); } },
		{ "controlLED(other)", [&] { return api.controlLED(nullptr, nullptr, 0, 2); } },
	};
	for (const auto &call : calls)
		EXPECT_EQ(call.second(), COS_BASEAPI_INVALID) << call.first;
	uint32_t mask = 0;
	// The supported mask needs no adapter.
	EXPECT_EQ(api.getSupportedDevInfo(&mask), COS_OK);
}

/* The status parser made by the constructor, taken away. */
class ParserlessModule : public DevAPI_WBFMOCFPModule
{
public:
	using DevAPI_WBFMOCFPModule::DevAPI_WBFMOCFPModule;
	// parser_ is reachable from a subclass; resetting it leaves the object without a status
	// parser.
	void dropParser() { parser_.reset(); }
};

TEST_F(Operations, NoStatusParser)
{
	ParserlessModule lost(&adapter, kCosType);
	lost.dropParser();
	DevAPI &base = lost;
	_COSAPI_DevInfo info;
	unsigned char buffer[64];
	size_t length = sizeof(buffer);
	const Bytes key(16, 0x01);
	// Each of these returns COS_RECVPARSER_INVALID with no transfer. This includes getDeviceInfo
	// with an empty mask, which returns COS_OK when a parser is present.
	const std::vector<std::pair<const char *, std::function<COSRet()>>> refused = {
		{ "getDeviceInfo", [&] { return lost.getDeviceInfo(handle(), nullptr, 0x8, &info); } },
		{ "getDeviceInfo(none)", [&] { return lost.getDeviceInfo(handle(), nullptr, 0, &info); } },
		{ "formatDevice", [&] { return lost.formatDevice(handle(), nullptr, 0, nullptr, 0); } },
		{ "signWithSM2", [&] { return lost.signWithSM2(handle(), nullptr, key.data(), 16, buffer, &length); } },
		{ "initdevice", [&] { return lost.initdevice(handle(), nullptr, nullptr, 0); } },
		{ "setCommCryptKey", [&] { return lost.setCommCryptKey(handle(), nullptr, key.data(), 16); } },
		{ "importCommCryptKey", [&] { return lost.importCommCryptKey(handle(), nullptr, key.data(), 16); } },
		{ "clearCOS", [&] { return base.clearCOS(handle(), nullptr); } },
		{ "toLoader", [&] { return base.toLoader(handle(), nullptr, uint64_t(0), uint64_t(0), 1); } },
		{ "controlLED", [&] { return lost.controlLED(handle(), nullptr, 0, 1); } },
	};
	for (const auto &call : refused)
		EXPECT_EQ(call.second(), COS_RECVPARSER_INVALID) << call.first;
	EXPECT_TRUE(sim.transfers().empty());

	/* Operations that map no status still run. */
	EXPECT_EQ(lost.controlLED(handle(), nullptr, 0, 2), COS_OK);
	EXPECT_EQ(lost.setUSBSelectiveSuspend(handle(), nullptr, 800), COS_OK);
	const Bytes frame = hex("EF01FFFF 00 00 0001 B7");
	length = sizeof(buffer);
	EXPECT_EQ(lost.sendCommand(handle(), nullptr, frame.data(), frame.size(), buffer, &length),
		  COS_OK);
}

TEST_F(Operations, UninitdeviceClosesTheHandle)
{
	// A zeroed enumeration record naming the simulator's kind, used to open a second handle
	// through DeviceIo_Connect_Ex.
	DevEnumRecord record;
	std::memset(&record, 0, sizeof(record));
	record.devType = device.kindCode();
	std::snprintf(record.path, sizeof(record.path), "fpsim:%08x", device.kindCode());
	DevHandle *second = nullptr;
	ASSERT_EQ(DeviceIo_Connect_Ex(&record, nullptr, &second), DEVIO_OK);
	_cosDeviceContext ctx;
	std::memset(&ctx, 0, sizeof(ctx));
	// uninitdevice on that handle returns COS_OK and sends nothing to the module.
	EXPECT_EQ(api.uninitdevice(second, &ctx), COS_OK);
	EXPECT_TRUE(sim.transfers().empty());
}

} /* namespace */
