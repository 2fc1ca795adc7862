/* The secure-element TF card through COSAPI_*: connect to a simulated card,
 * PIN commands byte for byte, the card's status words, and the raw
 * pass-through. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceAPI/TFCard/AuthAPI_CCoreTF.h"
#include "COSAPI/DeviceAPI/TFCard/DevAPI_CCoreTF.h"
#include "TFCardFixture.h"
#include "sim/tfcard/TFCardSimDevice.h"

namespace {

using namespace tfcardtest;

class TFCardDevice : public TFCardConnected
{
};

// Steps run in order on one card: the state query, init, verify and change each rely on the PIN
// state the step before left behind.
TEST_F(TFCardDevice, PinLifecycleOnTheWire)
{
	const TFBytes pin = bytes({ '1', '2', '3', '4' });
	const TFBytes newPin = bytes({ '9', '8', '7', '6' });

	// Starts at 0xFF so the check below proves the call wrote 0 rather than leaving the value
	// alone.
	unsigned char state = 0xFF;
	ASSERT_EQ(COSAPI_GetPINInitState(connection, nullptr, 1, &state), COS_OK);
	EXPECT_EQ(state, 0);
	// The state query is INS 8C with an empty body; the two bytes just before any body carry its
	// length, here zero.
	EXPECT_EQ(lastRequest(), bytes({ 0x80, 0x8C, 0x00, 0x00, 0x00, 0x00, 0x00 }));

	ASSERT_EQ(COSAPI_InitPIN(connection, nullptr, 1, pin.data(), pin.size()), COS_OK);
	// The body is 0x0A, then the PIN length, then the PIN, so the length field is 2 + 4 = 6.
	EXPECT_EQ(lastRequest(),
		  concat(bytes({ 0x80, 0x8A, 0x00, 0x00, 0x00, 0x00, 0x06, 0x0A, 0x04 }), pin));
	ASSERT_EQ(COSAPI_GetPINInitState(connection, nullptr, 1, &state), COS_OK);
	EXPECT_EQ(state, 1);

	// Verify sends the bare PIN, with its length, 4, in the header.
	ASSERT_EQ(COSAPI_VerifyPIN(connection, nullptr, 1, pin.data(), pin.size()), COS_OK);
	EXPECT_EQ(lastRequest(), concat(bytes({ 0x80, 0x20, 0x00, 0x00, 0x00, 0x00, 0x04 }), pin));
	EXPECT_TRUE(card.pinVerified());

	ASSERT_EQ(COSAPI_ChangePIN(connection, nullptr, 1, pin.data(), pin.size(), newPin.data(),
				   newPin.size()),
		  COS_OK);
	// Change is INS 8A like init but with P1 01; the body is the old PIN's length and the old PIN,
	// then 0x0A, the new length and the new PIN: 1 + 4 + 2 + 4 = 11, sent as 0x0B.
	EXPECT_EQ(lastRequest(),
		  concat(concat(bytes({ 0x80, 0x8A, 0x01, 0x00, 0x00, 0x00, 0x0B, 0x04 }), pin),
			 concat(bytes({ 0x0A, 0x04 }), newPin)));

	/* The old PIN no longer opens the card and costs a try. */
	EXPECT_EQ(COSAPI_VerifyPIN(connection, nullptr, 1, pin.data(), pin.size()),
		  COS_DEV_PIN_VERIFY_FAIL);
	uint64_t retries = 0;
	// The request check below shows the retry count is read with a VERIFY that has no body; the
	// one failed attempt leaves one fewer than the card's maximum.
	ASSERT_EQ(COSAPI_GetRetryCount(connection, nullptr, 1, &retries), COS_OK);
	EXPECT_EQ(retries, TFCardSimDevice::kMaxRetries - 1u);
	EXPECT_EQ(lastRequest(), bytes({ 0x80, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00 }));

	/* The PIN type is not on the wire. */
	ASSERT_EQ(COSAPI_VerifyPIN(connection, nullptr, 7, newPin.data(), newPin.size()), COS_OK);
	EXPECT_EQ(lastRequest(),
		  concat(bytes({ 0x80, 0x20, 0x00, 0x00, 0x00, 0x00, 0x04 }), newPin));

	// Clearing is INS 8E with no body, and the card drops its verified state.
	ASSERT_EQ(COSAPI_ClearPINState(connection, nullptr, 1), COS_OK);
	EXPECT_EQ(lastRequest(), bytes({ 0x80, 0x8E, 0x00, 0x00, 0x00, 0x00, 0x00 }));
	EXPECT_FALSE(card.pinVerified());
}

// 32 bytes is the longest PIN accepted and is sent with length 0x20; 33 bytes, a zero length and a
// null PIN are refused by the library.
TEST_F(TFCardDevice, PinLengthsAreCheckedBeforeSending)
{
	const TFBytes longest(32, 0x31);
	const TFBytes tooLong(33, 0x31);
	ASSERT_EQ(COSAPI_InitPIN(connection, nullptr, 1, longest.data(), longest.size()), COS_OK);
	ASSERT_EQ(COSAPI_VerifyPIN(connection, nullptr, 1, longest.data(), longest.size()), COS_OK);
	EXPECT_EQ(lastRequest(),
		  concat(bytes({ 0x80, 0x20, 0x00, 0x00, 0x00, 0x00, 0x20 }), longest));

	const size_t before = card.requests().size();
	EXPECT_EQ(COSAPI_VerifyPIN(connection, nullptr, 1, tooLong.data(), tooLong.size()),
		  COS_RECVPARSER_INVALID);
	EXPECT_EQ(COSAPI_VerifyPIN(connection, nullptr, 1, longest.data(), 0),
		  COS_RECVPARSER_INVALID);
	EXPECT_EQ(COSAPI_VerifyPIN(connection, nullptr, 1, nullptr, 4), COS_RECVPARSER_INVALID);
	EXPECT_EQ(COSAPI_ChangePIN(connection, nullptr, 1, longest.data(), longest.size(),
				   tooLong.data(), tooLong.size()),
		  COS_RECVPARSER_INVALID);
	// An unchanged request count proves none of the refused calls reached the card.
	EXPECT_EQ(card.requests().size(), before);
}

TEST_F(TFCardDevice, StatusWordsAndOneByteReplies)
{
	const TFBytes pin = bytes({ 1, 2, 3, 4 });
	// Each case replaces the card's next reply and checks how the library maps it.
	struct Case {
		const char *what;
		TFBytes reply;
		int op; /* 0 verify, 1 retry count */
		COSRet expected;
		// The expected retry count; 77 is the value the output starts at, so it marks the cases
		// where the call must leave the output untouched.
		uint64_t count;
	};
	// The cases expect 63C2 to become a verify failure and 6983 a lock; a good count is exactly
	// one data byte before 90 00, so 0x0A gives 10, while zero or two data bytes, or a reply
	// shorter than a status word, are rejected.
	const Case cases[] = {
		{ "wrong PIN", bytes({ 0x63, 0xC2 }), 0, COS_DEV_PIN_VERIFY_FAIL, 0 },
		{ "locked", bytes({ 0x69, 0x83 }), 0, COS_DEV_PIN_LOCKED, 0 },
		{ "count", bytes({ 0x0A, 0x90, 0x00 }), 1, COS_OK, 10 },
		{ "count without data", bytes({ 0x90, 0x00 }), 1, COS_IN_DATA_INVALID, 77 },
		{ "count of two bytes", bytes({ 0x01, 0x02, 0x90, 0x00 }), 1, COS_IN_DATA_INVALID, 77 },
		{ "failed count", bytes({ 0x63, 0xC3 }), 1, COS_DEV_PIN_VERIFY_FAIL, 77 },
		{ "empty reply", {}, 1, COS_RECEIVE_DATA_INVALID, 77 },
		{ "one byte", bytes({ 0x90 }), 1, COS_RECEIVE_DATA_INVALID, 77 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		card.replaceNextReply(c.reply);
		if (c.op == 0) {
			EXPECT_EQ(COSAPI_VerifyPIN(connection, nullptr, 1, pin.data(), pin.size()),
				  c.expected);
		} else {
			uint64_t count = 77;
			EXPECT_EQ(COSAPI_GetRetryCount(connection, nullptr, 1, &count), c.expected);
			EXPECT_EQ(count, c.count);
		}
	}
}

// The raw pass-through returns the card's whole reply, status word included.
TEST_F(TFCardDevice, RawCommandsAndDeviceInformation)
{
	const TFBytes command = bytes({ 0x80, 0x8C, 0x00, 0x00, 0x00, 0x00, 0x00 });
	size_t length = 0;
	ASSERT_EQ(COSAPI_SendCommand(connection, nullptr, command.data(), command.size(), nullptr,
				     &length),
		  COS_OK);
	// With a null output buffer only the needed length comes back: 3, the state byte plus 90 00.
	EXPECT_EQ(length, 3u);
	EXPECT_EQ(lastRequest(), command);

	TFBytes out(8, 0xEE);
	// A length of 2 cannot hold the 3-byte reply.
	length = 2;
	EXPECT_EQ(COSAPI_SendCommand(connection, nullptr, command.data(), command.size(),
				     out.data(), &length),
		  COS_BUFFER_TOO_SMALL);
	length = out.size();
	ASSERT_EQ(COSAPI_SendCommand(connection, nullptr, command.data(), command.size(),
				     out.data(), &length),
		  COS_OK);
	EXPECT_EQ(TFBytes(out.begin(), out.begin() + static_cast<long>(length)),
		  bytes({ 0x00, 0x90, 0x00 }));
	// A null command and a null length pointer are each refused.
	EXPECT_EQ(COSAPI_SendCommand(connection, nullptr, nullptr, 0, out.data(), &length),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(COSAPI_SendCommand(connection, nullptr, command.data(), command.size(),
				     out.data(), nullptr),
		  COS_BASEAPI_INVALID);

	_COSAPI_DevInfo info{};
	// Only info type 0 is served; type 1 reports not supported.
	EXPECT_EQ(COSAPI_GetDeviceInfo(connection, nullptr, 0, &info), COS_OK);
	EXPECT_EQ(COSAPI_GetDeviceInfo(connection, nullptr, 1, &info), COS_NOT_SUPPORTED);
}

// With no transport, every call that would talk to the card fails with COS_BASEAPI_INVALID.
// reloadPIN reports not supported, and getSupportedDevInfo still answers.
TEST(TFCardApis, MissingTransport)
{
	AuthAPI_CCoreTF auth(nullptr);
	DevAPI_CCoreTF dev(nullptr);
	const unsigned char pin[4] = { 1, 2, 3, 4 };
	uint64_t count = 0;
	unsigned char state = 0;
	EXPECT_EQ(auth.verifyPIN(nullptr, nullptr, 1, pin, 4), COS_BASEAPI_INVALID);
	EXPECT_EQ(auth.getRetryCount(nullptr, nullptr, 1, &count), COS_BASEAPI_INVALID);
	EXPECT_EQ(auth.getPINInitState(nullptr, nullptr, 1, &state), COS_BASEAPI_INVALID);
	EXPECT_EQ(auth.clearPINState(nullptr, nullptr, 1), COS_BASEAPI_INVALID);
	EXPECT_EQ(auth.reloadPIN(nullptr, nullptr, 1, pin, 4, 1, pin, 4), COS_NOT_SUPPORTED);
	_COSAPI_DevInfo info{};
	EXPECT_EQ(dev.getDeviceInfo(nullptr, nullptr, 0, &info), COS_BASEAPI_INVALID);
	EXPECT_EQ(dev.initdevice(nullptr, nullptr, pin, 4), COS_BASEAPI_INVALID);
	// Starts at 1 so the check below proves the call wrote an empty mask.
	uint32_t mask = 1;
	EXPECT_EQ(dev.getSupportedDevInfo(&mask), COS_OK);
	EXPECT_EQ(mask, 0u);
	EXPECT_EQ(dev.getSupportedDevInfo(nullptr), COS_ARGUMENTBAD);
}

} /* namespace */
