/* Both secure-element adapters over a recording user device kind: what the
 * transport receives and how its reply and failures come back. */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../RecordingKind.h"
#include "../TestBytes.h"
#include "COSAPI/COSRet.h"
#include "COSAPI/CommandChannel/BaseAPIEx_CCore.h"
#include "COSAPI/CommandChannel/BaseAPIEx_CCoreCryptStore.h"
#include "COSAPI/CommandChannel/CCoreChannelSettings.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_CCore.h"
#include "COSAPI/CommandChannel/ProtocalParam_CCoreCryptStore.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

namespace {

using channeltest::Bytes;
using channeltest::hex;

// Tests BaseAPIEx_CCore and BaseAPIEx_CCoreCryptStore over the recording device kind shared
// through RecordingKind.h. The fixture connects handle for that kind; each transport call is
// appended to channeltest::recording::g_sends and answered with g_reply and the result in
// g_result. Tests set these before a call, then read back the recorded input, option and value,
// and the unwrapped reply or converted error. The last test also changes the process-wide
// CCoreChannelSettings and puts the defaults back before it ends.
constexpr uint32_t kRecordingKind = 40 + 300;

// Aliases to the recording kind's shared state: writing g_reply or g_result changes what the next
// transport call answers.
std::vector<channeltest::recording::Send> &g_calls = channeltest::recording::g_sends;
Bytes &g_reply = channeltest::recording::g_reply;
DeviceIoRet &g_result = channeltest::recording::g_result;

class CCoreAdapter : public channeltest::recording::Fixture
{
protected:
	CCoreAdapter() : Fixture(kRecordingKind, "card", channeltest::recording::ReplyTo::AnyBuffer) {}
};

TEST_F(CCoreAdapter, ApduGoesOutPlainAndTheReplyIsRead)
{
	BaseAPIEx_CCore adapter;
	ProtocalParam_CCore param;
	const Bytes pin = hex("31323334");
	CmdSet_UKeyEx request, reply;
	// Extended case 3 without Le: Lc is written as 00 00 04 and no Le follows.
	ASSERT_EQ(request.compose(0x80, 0x20, 0x00, 0x00, pin.data(), pin.size()), COS_OK);
	ASSERT_EQ(reply.resetInData(), COS_OK);
	g_reply = hex("0A 9000");
	// The current crypt parameters are passed, yet the recorded input is the plain APDU and the
	// reply 0A 9000 splits into one data byte and status 9000.
	EXPECT_EQ(adapter.sendCommand(handle, nullptr, adapter.getCurrentCryptParam(), nullptr,
				      &param, &request, &reply),
		  COS_OK);
	ASSERT_EQ(g_calls.size(), 1u);
	EXPECT_EQ(g_calls[0].input, hex("80200000 000004 31323334"));
	EXPECT_EQ(reply.getStatusWord(), 0x9000);
	EXPECT_EQ(Bytes(reply.getResponseData(), reply.getResponseData() + reply.getResponseLength()),
		  hex("0A"));
}

/* The caller's context reaches the transport field by field. */
TEST_F(CCoreAdapter, CallersContextReachesTheTransport)
{
	BaseAPIEx_CCore adapter;
	ProtocalParam_CCore param;
	CmdSet_UKeyEx request;
	ASSERT_EQ(request.compose(0x80, 0x8C, 0x00, 0x00, nullptr, 0), COS_OK);
	_cosDeviceContext context{};
	// Both fields must appear unchanged on the recorded call.
	context.option = 9;
	context.value = 0x1234;
	g_reply = hex("9000");
	CmdSet_UKeyEx reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	EXPECT_EQ(adapter.sendCommand(handle, &context, nullptr, nullptr, &param, &request, &reply),
		  COS_OK);
	ASSERT_EQ(g_calls.size(), 1u);
	EXPECT_EQ(g_calls[0].option, 9u);
	EXPECT_EQ(g_calls[0].value, 0x1234u);
}

TEST_F(CCoreAdapter, ShortRepliesAndTransportFailures)
{
	BaseAPIEx_CCore adapter;
	ProtocalParam_CCore param;
	CmdSet_UKeyEx request;
	ASSERT_EQ(request.compose(0x80, 0x8C, 0x00, 0x00, nullptr, 0), COS_OK);
	struct Case {
		const char *what;
		Bytes reply;
		DeviceIoRet io;
		COSRet expected;
	};
	// A reply shorter than a status word is refused. DeviceIo failures map to their COS codes:
	// communicate failure to COS_COMMUNICATE_FAIL, and an unsupported call to COS_NOT_SUPPORTED.
	const Case cases[] = {
		{ "empty reply", {}, DEVIO_OK, COS_RECEIVE_DATA_INVALID },
		{ "one byte", hex("90"), DEVIO_OK, COS_RECEIVE_DATA_INVALID },
		{ "transport failure", {}, DEVIO_COMMUNICATE_FAIL, COS_COMMUNICATE_FAIL },
		{ "kind without the call", {}, DEVIO_CALL_NOT_SUPPORTED, COS_NOT_SUPPORTED },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		g_reply = c.reply;
		g_result = c.io;
		CmdSet_UKeyEx reply;
		ASSERT_EQ(reply.resetInData(), COS_OK);
		EXPECT_EQ(adapter.sendCommand(handle, nullptr, nullptr, nullptr, &param, &request,
					      &reply),
			  c.expected);
	}
	// Separate output and input are not supported by this adapter, whatever g_result is left at by
	// the loop.
	EXPECT_EQ(adapter.sendOutput(handle, nullptr, nullptr, nullptr, &param, &request),
		  COS_NOT_SUPPORTED);
	CmdSet_UKeyEx reply;
	EXPECT_EQ(adapter.sendInput(handle, nullptr, nullptr, nullptr, &param, &reply),
		  COS_NOT_SUPPORTED);
}

/* A request is bounded by the exchange buffer: one byte over is refused
 * before anything is sent. */
TEST_F(CCoreAdapter, RequestOverTheExchangeBoundIsRefused)
{
	BaseAPIEx_CCore adapter;
	ProtocalParam_CCore param;
	// 102400 bytes is the largest request taken; 102401 is refused with COS_BUFFER_TOO_SMALL
	// before any call is recorded.
	const Bytes fits(102400, 0x20);
	const Bytes over(102401, 0x20);
	CmdSet_BinStream request, reply;
	ASSERT_EQ(request.compose(over.data(), over.size()), COS_OK);
	ASSERT_EQ(reply.resetInData(), COS_OK);
	EXPECT_EQ(adapter.sendCommand(handle, nullptr, nullptr, nullptr, &param, &request, &reply),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_TRUE(g_calls.empty());

	g_reply = hex("9000");
	// The same set is composed again with the fitting length, and all 102400 bytes reach the
	// transport.
	ASSERT_EQ(request.compose(fits.data(), fits.size()), COS_OK);
	EXPECT_EQ(adapter.sendCommand(handle, nullptr, nullptr, nullptr, &param, &request, &reply),
		  COS_OK);
	ASSERT_EQ(g_calls.size(), 1u);
	EXPECT_EQ(g_calls[0].input.size(), fits.size());
}

/* A transport that fills the room it was given and claims more is not
 * believed: nothing past the room is read. */
TEST_F(CCoreAdapter, TransportClaimingMoreThanItsRoomIsRefused)
{
	BaseAPIEx_CCore adapter;
	ProtocalParam_CCore param;
	CmdSet_UKeyEx request;
	ASSERT_EQ(request.compose(0x80, 0xCA, 0x00, 0x00, nullptr, 0), COS_OK);
	g_reply = hex("90");
	// With a one-byte reply, the result is COS_RECEIVE_DATA_INVALID after exactly one recorded
	// call.
	channeltest::recording::g_overstate = 2;
	CmdSet_UKeyEx reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	EXPECT_EQ(adapter.sendCommand(handle, nullptr, nullptr, nullptr, &param, &request, &reply),
		  COS_RECEIVE_DATA_INVALID);
	EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(CCoreAdapter, CryptStoreSendsOnlyTheDeviceContext)
{
	BaseAPIEx_CCoreCryptStore adapter;
	ProtocalParam_CCoreCryptStore param;
	_cosDeviceContext context{};
	int record = 0;
	context.option = 7;
	// The pointer travels as a 64-bit value and must come back unchanged.
	context.value = reinterpret_cast<uint64_t>(&record);
	CmdSet_BinStream ignored;
	EXPECT_EQ(adapter.sendCommand(handle, &context, nullptr, nullptr, &param, &ignored,
				      &ignored),
		  COS_OK);
	ASSERT_EQ(g_calls.size(), 1u);
	// The command sets are ignored: no input or output buffer reaches the transport, only the
	// context's option and value.
	EXPECT_FALSE(g_calls[0].hasInput);
	EXPECT_FALSE(g_calls[0].hasOutput);
	EXPECT_EQ(g_calls[0].option, 7u);
	EXPECT_EQ(g_calls[0].value, reinterpret_cast<uint64_t>(&record));

	g_result = DEVIO_COMMUNICATE_FAIL;
	// Null sets are not refused here. The call reaches the transport, whose failure comes back as
	// COS_COMMUNICATE_FAIL.
	EXPECT_EQ(adapter.sendCommand(handle, &context, nullptr, nullptr, &param, nullptr, nullptr),
		  COS_COMMUNICATE_FAIL);
	EXPECT_EQ(adapter.sendOutput(handle, &context, nullptr, nullptr, &param, &ignored),
		  COS_NOT_SUPPORTED);
	EXPECT_EQ(adapter.sendInput(handle, &context, nullptr, nullptr, &param, &ignored),
		  COS_NOT_SUPPORTED);
}

// Copies getKeyLength bytes from the key record so whole records can be compared.
Bytes recordKey(const CmdCryptParam &record)
{
	return Bytes(record.getKey(), record.getKey() + record.getKeyLength());
}

Bytes recordIv(const CmdCryptParam &record)
{
	return Bytes(record.getIv(), record.getIv() + record.getIvLength());
}

/* The embedded key record comes from the settings in force when the adapter
 * is built; it changes nothing on the wire. */
TEST_F(CCoreAdapter, EmbeddedKeyRecordComesFromTheSettings)
{
	// Starting from the defaults makes before independent of what earlier tests installed.
	CCoreChannelSettings::restoreDefaults();
	BaseAPIEx_CCore before;
	Bytes testKey = recordKey(before.getChannelCryptParam());
	ASSERT_EQ(testKey.size(), 128u);
	EXPECT_EQ(Bytes(testKey.begin(), testKey.begin() + 4), hex("3C41464B"));
	EXPECT_EQ(testKey[127], 0xB7);
	const Bytes testIv = recordIv(before.getChannelCryptParam());
	ASSERT_EQ(testIv.size(), 128u);
	EXPECT_EQ(Bytes(testIv.begin(), testIv.begin() + 4), hex("A1A4A7AA"));

	CCoreChannelSettings mine;
	mine.channelKey.fill(0x5A);
	mine.channelIv.fill(0xC3);
	CCoreChannelSettings::install(mine);
	// Changing mine after install does not reach the adapter built next, and the adapter built
	// earlier keeps its own record.
	mine.channelKey.fill(0x00); /* the installed values are a copy */
	BaseAPIEx_CCore after;
	EXPECT_EQ(recordKey(after.getChannelCryptParam()), Bytes(128, 0x5A));
	EXPECT_EQ(recordIv(after.getChannelCryptParam()), Bytes(128, 0xC3));
	EXPECT_EQ(recordKey(before.getChannelCryptParam()), testKey);

	ProtocalParam_CCore param;
	CmdSet_UKeyEx request, reply;
	ASSERT_EQ(request.compose(0x80, 0x2C, 0x00, 0x00, nullptr, 0), COS_OK);
	ASSERT_EQ(reply.resetInData(), COS_OK);
	g_reply = hex("9000");
	// Even with the channel's key record passed in, the wire carries the plain APDU: case 3 with
	// empty data, Lc 00 00 00.
	EXPECT_EQ(after.sendCommand(handle, nullptr, &after.getChannelCryptParam(), nullptr, &param,
				    &request, &reply),
		  COS_OK);
	ASSERT_EQ(g_calls.size(), 1u);
	EXPECT_EQ(g_calls[0].input, hex("802C0000 000000"));

	// Resets the process-wide settings so later tests start from the defaults, and checks that an
	// adapter built now has the original key and IV.
	CCoreChannelSettings::restoreDefaults();
	BaseAPIEx_CCore restored;
	EXPECT_EQ(recordKey(restored.getChannelCryptParam()), testKey);
	EXPECT_EQ(recordIv(restored.getChannelCryptParam()), testIv);
}

} /* namespace */
