/* The CCID key adapter through the real dispatcher, CCID transport and
 * libusb, against a reader with a T=0 card simulated under umockdev. APDU
 * and CCID message bytes are hand-written. */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "COSAPI/COSCommon.h"
#include "COSAPI/CommandChannel/BaseAPIEx_CCIDKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_UKey.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_CCIDKey.h"
#include "COSAPI/DeviceIo/CCIDWire.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "sim/ccid/CcidReaderSim.h"
#include "sim/ccid/T0Card.h"
#include "sim/usb/UsbTestbed.h"
#include "support/FakeClock.h"

namespace {

using cosapi::sim::CcidReaderSim;
using cosapi::sim::T0Card;
using cosapi::sim::UsbDeviceDesc;
using cosapi::sim::UsbTestbed;
using Bytes = std::vector<uint8_t>;

// Drives BaseAPIEx_CCIDKey end to end: the fixture builds a USB testbed, plugs in a simulated CCID
// reader whose card answers come from a scripted T0Card, and connects a handle with
// DeviceIo_Connect_Ex. Most tests first power the card with resetReader, then send command sets
// through sendCommand with the fixture's param. Each test then checks the CCID messages the reader
// logged, the APDUs the card saw, and the status word and data in the reply set. Tests that call
// reader.respondWith with their own lambda replace the card script and record the APDUs
// themselves. kCcidKind is the device type put into the enumeration record.
constexpr uint32_t kCcidKind = 13;
const char *const kPath = "0001:0005:00:Key";
// The reader hands out this ATR on power-on; ResetReturnsTheAtr compares the adapter's copy
// against it.
const Bytes kAtr = { 0x3B, 0x8F, 0x80, 0x01 };

// Fills n bytes with first, first+1 and so on; the cast wraps past 0xFF, so counting(3, 0xFE)
// gives FE FF 00. counting(25) gives 01..19, which makes the Le of 25 (0x19) easy to see in a
// trace.
Bytes counting(size_t n, uint8_t first = 1)
{
	Bytes b(n);
	for (size_t i = 0; i < n; ++i)
		b[i] = static_cast<uint8_t>(first + i);
	return b;
}

// a is taken by value, so the caller's vector is left unchanged and the joined copy is returned.
Bytes cat(Bytes a, const Bytes &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

// Copies exactly getResponseLength bytes, so the comparison is against what the unwrap reported
// and not the whole buffer.
Bytes responseOf(const CmdSet &set)
{
	return Bytes(set.getResponseData(), set.getResponseData() + set.getResponseLength());
}

class CcidKeyAdapter : public ::testing::Test
{
protected:
	void SetUp() override
	{
		bed = std::make_unique<UsbTestbed>();
		// Outside umockdev the fatal assert ends SetUp here, handle stays null, and TearDown then
		// skips the disconnect.
		ASSERT_TRUE(bed->redirected()) << "run under umockdev-wrapper";
		// ATR and responder are set before the device is added, so the first power-on already sees
		// them.
		reader.setAtr(kAtr);
		reader.respondWith(card.responder());
		bed->addDevice(UsbDeviceDesc::ccidReader(COSAPI_USB_VID_CCID_VENDOR_P, 0x0010, 5,
							 "Key"),
			       &reader);
		// Zero-initialised so unused fields are 0; snprintf below truncates the path to the field
		// and always terminates it.
		DevEnumRecord record{};
		record.devType = kCcidKind;
		std::snprintf(record.path, sizeof(record.path), "%s", kPath);
		ASSERT_EQ(DeviceIo_Connect_Ex(&record, nullptr, &handle), DEVIO_OK);
	}
	void TearDown() override
	{
		// handle is null when SetUp stopped before the connect succeeded.
		if (handle) {
			EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, nullptr), DEVIO_OK);
		}
		// The testbed holds a pointer to reader. Resetting it here, after the disconnect, removes
		// the device while reader and card still exist, instead of relying on member destruction
		// order.
		bed.reset();
	}

	// A fatal assert inside a helper only returns from the helper, so a failed power-on is
	// reported but the test body carries on.
	void powerOn() { ASSERT_EQ(adapter.resetReader(handle, nullptr, nullptr, nullptr), COS_OK); }

	// No device context and no crypt parameters, so only the transport's defaults apply.
	COSRet send(const CmdSet &request, CmdSet &reply)
	{
		return adapter.sendCommand(handle, nullptr, nullptr, nullptr, &param, &request,
					   &reply);
	}

	/* The card sees exactly these APDUs (the scripted ones record their own). */
	std::vector<Bytes> apdus() const { return card.commands(); }

	cosapi::test::FakeClock clock;
	std::unique_ptr<UsbTestbed> bed;
	CcidReaderSim reader;
	T0Card card;
	DevHandle *handle = nullptr;
	BaseAPIEx_CCIDKey adapter;
	ProtocalParam_CCIDKey param;
};

TEST_F(CcidKeyAdapter, ApduTravelsInOneXfrBlock)
{
	powerOn();
	card.on({ 0x80, 0x30, 0x00, 0x00 }, counting(25));
	CmdSet_UKey request, reply;
	request.compose(0x80, 0x30, 0x00, 0x00, 25);
	reply.resetInData();
	ASSERT_EQ(send(request, reply), COS_OK);

	const auto messages = reader.messages();
	// Exactly two CCID messages: the power-on (0x62) and one XfrBlock (0x6F). A 25-byte answer
	// therefore needs no GET RESPONSE round.
	ASSERT_EQ(messages.size(), 2u);
	EXPECT_EQ(messages[0], (Bytes{ 0x62, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x00 }));
	// The 10-byte CCID header is: type, dwLength little-endian (5), slot 0, sequence 1 (the
	// power-on used 0), three zero bytes. It is followed by the 5-byte APDU ending in Le 0x19.
	EXPECT_EQ(messages[1], (Bytes{ 0x6F, 0x05, 0, 0, 0, 0x00, 0x01, 0x00, 0x00, 0x00, 0x80,
				       0x30, 0x00, 0x00, 0x19 }));
	EXPECT_EQ(reply.getStatusWord(), 0x9000);
	EXPECT_EQ(responseOf(reply), counting(25));
}

TEST_F(CcidKeyAdapter, ExtendedApduAndRawBytesGoOutAsSerialized)
{
	powerOn();
	const Bytes data = { 0xAA, 0xBB, 0xCC };
	CmdSet_UKeyEx request, reply;
	// An extended case 4 with Le 0; below it goes out as a three-byte Lc 00 00 03, the data, and a
	// two-byte Le 00 00.
	request.compose(0x80, 0xF1, 0x00, 0x00, data.data(), 3, 0);
	ASSERT_EQ(send(request, reply), COS_OK);
	// The card has no script for this header. The adapter still returns COS_OK and leaves the 6D00
	// in the status word.
	EXPECT_EQ(reply.getStatusWord(), 0x6D00) << "unknown to the card; judged by the caller";

	/* Raw bytes: the status word stays in the data. */
	const Bytes raw = { 0x00, 0xCA, 0x01, 0x02 };
	// Scripts an empty answer with status 6A88. With BinStream, both status bytes come back as
	// response data.
	card.on(raw, {}, 0x6A88);
	CmdSet_BinStream rawRequest, rawReply;
	rawRequest.compose(raw.data(), raw.size());
	rawReply.resetInData();
	ASSERT_EQ(send(rawRequest, rawReply), COS_OK);
	EXPECT_EQ(responseOf(rawReply), (Bytes{ 0x6A, 0x88 }));

	EXPECT_EQ(apdus(), (std::vector<Bytes>{
				   { 0x80, 0xF1, 0x00, 0x00, 0x00, 0x00, 0x03, 0xAA, 0xBB, 0xCC,
				     0x00, 0x00 },
				   raw }));
}

TEST_F(CcidKeyAdapter, WrongLeIsSentOnceMoreWithTheCardsLength)
{
	powerOn();
	card.on({ 0x00, 0xB0, 0x00, 0x00 }, counting(16));
	CmdSet_UKey request, reply;
	// 256 cannot be a short Le byte, so it is written as 00. The card holds only 16 bytes, so its
	// 6C10 makes the adapter resend with Le 0x10, and the caller sees only the second answer.
	request.compose(0x00, 0xB0, 0x00, 0x00, 256); /* goes out as Le 00 */
	reply.resetInData();
	ASSERT_EQ(send(request, reply), COS_OK);
	EXPECT_EQ(apdus(), (std::vector<Bytes>{ { 0x00, 0xB0, 0x00, 0x00, 0x00 },
						{ 0x00, 0xB0, 0x00, 0x00, 0x10 } }));
	EXPECT_EQ(reply.getStatusWord(), 0x9000);
	EXPECT_EQ(responseOf(reply), counting(16));
}

TEST_F(CcidKeyAdapter, RepeatedWrongLeReachesTheCallerUnchanged)
{
	powerOn();
	std::vector<Bytes> seen;
	// Every answer is 6C08, so each resend would draw another 6C08; the adapter stops after one
	// and hands back that status with COS_OK.
	reader.respondWith([&seen](const Bytes &apdu) {
		seen.push_back(apdu);
		return Bytes{ 0x6C, 0x08 };
	});
	CmdSet_UKey request, reply;
	request.compose(0x00, 0xB0, 0x00, 0x00, 4);
	ASSERT_EQ(send(request, reply), COS_OK);
	EXPECT_EQ(reply.getStatusWord(), 0x6C08);
	EXPECT_EQ(seen, (std::vector<Bytes>{ { 0x00, 0xB0, 0x00, 0x00, 0x04 },
					     { 0x00, 0xB0, 0x00, 0x00, 0x08 } }))
		<< "one resend only";
}

/* The Le is the request's last byte, also behind command data. */
TEST_F(CcidKeyAdapter, WrongLeReplacesTheLastByteOfACaseFourApdu)
{
	powerOn();
	std::vector<Bytes> seen;
	reader.respondWith([&seen](const Bytes &apdu) {
		seen.push_back(apdu);
		// Only the first answer is 6C10; the resend keeps Lc 02 and data 3F 00 and swaps only the
		// trailing 0x20 for 0x10.
		return seen.size() == 1 ? Bytes{ 0x6C, 0x10 } : Bytes{ 0x90, 0x00 };
	});
	const Bytes data = { 0x3F, 0x00 };
	CmdSet_UKey request, reply;
	request.compose(0x00, 0xA4, 0x00, 0x00, data.data(), data.size(), 0x20);
	ASSERT_EQ(send(request, reply), COS_OK);
	EXPECT_EQ(seen, (std::vector<Bytes>{ { 0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00, 0x20 },
					     { 0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00, 0x10 } }));
}

TEST_F(CcidKeyAdapter, WrongLeToAnEmptyRequestIsNotResent)
{
	powerOn();
	std::vector<Bytes> seen;
	reader.respondWith([&seen](const Bytes &apdu) {
		seen.push_back(apdu);
		return Bytes{ 0x6C, 0x08 };
	});
	// Never composed, so the APDU is empty. The card's 6C08 stays in the BinStream data instead of
	// triggering a resend.
	CmdSet_BinStream request, reply;
	reply.resetInData();
	ASSERT_EQ(send(request, reply), COS_OK);
	EXPECT_EQ(seen, std::vector<Bytes>{ Bytes{} }) << "no Le byte to replace";
	EXPECT_EQ(responseOf(reply), (Bytes{ 0x6C, 0x08 }));
}

TEST_F(CcidKeyAdapter, AvailableBytesAreFetchedWithGetResponse)
{
	powerOn();
	const Bytes select = { 0x00, 0xA4, 0x04, 0x00, 0x02, 0x3F, 0x00 };
	card.on(select, counting(8, 0xA0));
	CmdSet_UKey request, reply;
	// Case 3 without Le. The card answers 61 08, so the adapter follows with GET RESPONSE 00 C0 00
	// 00 08 and returns those 8 bytes with status 9000.
	request.compose(0x00, 0xA4, 0x04, 0x00, select.data() + 5, 2);
	reply.resetInData();
	ASSERT_EQ(send(request, reply), COS_OK);
	EXPECT_EQ(apdus(), (std::vector<Bytes>{ select, { 0x00, 0xC0, 0x00, 0x00, 0x08 } }));
	EXPECT_EQ(reply.getStatusWord(), 0x9000);
	EXPECT_EQ(responseOf(reply), counting(8, 0xA0));
}

TEST_F(CcidKeyAdapter, GetResponseChainsUntilTheLastStatusWord)
{
	powerOn();
	// Chunks of 255 make 271 bytes arrive as 255 (Le FF) plus the remaining 16 (Le 10) over two
	// GET RESPONSE rounds.
	card.setChunk(255);
	const Bytes header = { 0x80, 0xCA, 0x00, 0x00 };
	const Bytes data = counting(271);
	card.on(header, data, 0x6282); /* the final warning is passed on */
	CmdSet_UKey request, reply;
	request.compose(0x80, 0xCA, 0x00, 0x00);
	reply.resetInData();
	ASSERT_EQ(send(request, reply), COS_OK);
	EXPECT_EQ(apdus(), (std::vector<Bytes>{ header,
						{ 0x00, 0xC0, 0x00, 0x00, 0xFF },
						{ 0x00, 0xC0, 0x00, 0x00, 0x10 } }));
	EXPECT_EQ(reply.getStatusWord(), 0x6282);
	EXPECT_EQ(responseOf(reply), data);
}

TEST_F(CcidKeyAdapter, LargestJoinedReplyFitsTheBuffer)
{
	powerOn();
	/* 399 full rounds and one of 254 bytes: data and status word fill
	 * 102,400 bytes exactly. */
	const Bytes header = { 0x80, 0xB0, 0x00, 0x00 };
	// 102398 data bytes plus the two status bytes come to 102400. That is 399 rounds of 256 plus a
	// last one of 254 (Le FE), so 401 APDUs counting the first command.
	Bytes data(102398);
	for (size_t i = 0; i < data.size(); ++i)
		data[i] = static_cast<uint8_t>(i * 7);
	card.on(header, data);
	CmdSet_UKey request, reply;
	request.compose(0x80, 0xB0, 0x00, 0x00);
	reply.resetInData();
	ASSERT_EQ(send(request, reply), COS_OK);
	EXPECT_EQ(apdus().size(), 401u);
	EXPECT_EQ(apdus().back(), (Bytes{ 0x00, 0xC0, 0x00, 0x00, 0xFE }));
	EXPECT_EQ(responseOf(reply), data);
}

/* Bytes ahead of a 61xx are dropped; a GET RESPONSE reply without a
 * status word, an endless 61xx and an overflowing join are refused. */
TEST_F(CcidKeyAdapter, GetResponseFaults)
{
	powerOn();
	// Each case scripts the whole exchange from the zero-based exchange index. expected and
	// exchanges say how the call must end and how many APDUs it may take.
	struct Case {
		const char *what;
		std::function<Bytes(const Bytes &, size_t)> card; /* (apdu, index) */
		COSRet expected;
		size_t exchanges;
	};
	const Case cases[] = {
		{ "data before 61xx is not kept",
		  [](const Bytes &, size_t i) {
			  // The adapter drops AA BB, asks for the two announced bytes with Le 02, and returns
			  // 01 02 with status 9000.
			  return i == 0 ? Bytes{ 0xAA, 0xBB, 0x61, 0x02 }
					: Bytes{ 0x01, 0x02, 0x90, 0x00 };
		  },
		  COS_OK, 2 },
		{ "one-byte GET RESPONSE reply",
		  [](const Bytes &, size_t i) { return i == 0 ? Bytes{ 0x61, 0x04 } : Bytes{ 0x90 }; },
		  COS_RECEIVE_DATA_INVALID, 2 },
		{ "empty GET RESPONSE reply",
		  [](const Bytes &, size_t i) { return i == 0 ? Bytes{ 0x61, 0x04 } : Bytes{}; },
		  COS_RECEIVE_DATA_INVALID, 2 },
		{ "61 00 without data for ever",
		  [](const Bytes &, size_t) { return Bytes{ 0x61, 0x00 }; },
		  COS_RECEIVE_DATA_INVALID, 401 },
		{ "256 bytes and 61 00 for ever",
		  [](const Bytes &, size_t i) {
			  // Every GET RESPONSE brings 256 bytes and announces more. Like the 61 00 case, it
			  // ends after 401 exchanges: the command plus 400 GET RESPONSE rounds.
			  return i == 0 ? Bytes{ 0x61, 0x00 } : cat(Bytes(256, 0x55), { 0x61, 0x00 });
		  },
		  COS_RECEIVE_DATA_INVALID, 401 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<Bytes> seen;
		// The responder is replaced for each case. It holds c and seen by reference, which stay
		// valid while this iteration runs, and seen starts empty per case so the index restarts at
		// 0.
		reader.respondWith([&seen, &c](const Bytes &apdu) {
			seen.push_back(apdu);
			return c.card(apdu, seen.size() - 1);
		});
		CmdSet_UKey request, reply;
		request.compose(0x00, 0xCA, 0x00, 0x00);
		reply.resetInData();
		EXPECT_EQ(send(request, reply), c.expected);
		EXPECT_EQ(seen.size(), c.exchanges);
		// Only the first case succeeds; it also pins the Le of the single GET RESPONSE to the
		// announced 02.
		if (c.expected == COS_OK) {
			EXPECT_EQ(responseOf(reply), (Bytes{ 0x01, 0x02 }));
			EXPECT_EQ(reply.getStatusWord(), 0x9000);
			EXPECT_EQ(seen[1], (Bytes{ 0x00, 0xC0, 0x00, 0x00, 0x02 }));
		}
	}
}

TEST_F(CcidKeyAdapter, ReplyWithoutStatusWord)
{
	powerOn();
	for (const Bytes &answer : { Bytes{ 0x90 }, Bytes{} }) {
		// answer is captured by value so the responder keeps its own copy. Both one byte and
		// nothing fail, for short APDU sets as well as BinStream.
		reader.respondWith([answer](const Bytes &) { return answer; });
		CmdSet_UKey request, reply;
		request.compose(0x00, 0x84, 0x00, 0x00, 8);
		EXPECT_EQ(send(request, reply), COS_RECEIVE_DATA_INVALID);
		/* Raw bytes too: the reply must hold a status word. */
		const Bytes raw = { 0x00, 0x84, 0x00, 0x00, 0x08 };
		CmdSet_BinStream rawRequest, rawReply;
		rawRequest.compose(raw.data(), raw.size());
		rawReply.resetInData();
		EXPECT_EQ(send(rawRequest, rawReply), COS_RECEIVE_DATA_INVALID);
	}
}

TEST_F(CcidKeyAdapter, ReplyLargerThanTheResponseBuffer)
{
	powerOn();
	reader.respondWith([](const Bytes &) { return Bytes{ 0x01, 0x02, 0x03, 0x90, 0x00 }; });
	CmdSet_BinStream request;
	const Bytes raw = { 0x00, 0x84, 0x00, 0x00, 0x03 };
	request.compose(raw.data(), raw.size());
	// The reply set's type decides the unwrap. Here the raw request's answer is split like an APDU
	// reply: 01 02 03 as data, with 90 00 removed.
	CmdSet_UKey reply; /* a different set for the reply is the caller's choice */
	reply.resetInData();
	ASSERT_EQ(send(request, reply), COS_OK);
	EXPECT_EQ(responseOf(reply), (Bytes{ 0x01, 0x02, 0x03 }));
}

TEST_F(CcidKeyAdapter, TransportFailuresAreConverted)
{
	/* The card is not powered: the reader answers with an error byte. */
	card.on({ 0x00, 0x84, 0x00, 0x00 }, counting(8));
	CmdSet_UKey request, reply;
	request.compose(0x00, 0x84, 0x00, 0x00, 8);
	const COSRet ret = send(request, reply);
	EXPECT_NE(ret, COS_OK);
	EXPECT_EQ(ret, COSCommon_DeviceIoRetConvert(DEVIO_DEV_COMMAND_FAIL));
	EXPECT_TRUE(apdus().empty());

	/* An option in the caller's context is refused by the transport. */
	powerOn();
	_cosDeviceContext context{};
	// The same context is refused by sendCommand but accepted by resetReader. In neither case does
	// an APDU reach the card.
	context.option = 8;
	EXPECT_EQ(adapter.sendCommand(handle, &context, nullptr, nullptr, &param, &request, &reply),
		  COS_NOT_SUPPORTED);
	EXPECT_EQ(adapter.resetReader(handle, &context, nullptr, nullptr), COS_OK)
		<< "the reset does not look at the option";
	EXPECT_TRUE(apdus().empty());
}

TEST_F(CcidKeyAdapter, ResetReturnsTheAtr)
{
	// No power-on before this: the reset itself powers the card. length goes in as the buffer size
	// and comes back as the ATR length, so the 0xEE padding is trimmed off.
	Bytes atr(16, 0xEE);
	size_t length = atr.size();
	ASSERT_EQ(adapter.resetReader(handle, nullptr, atr.data(), &length), COS_OK);
	atr.resize(length);
	EXPECT_EQ(atr, kAtr);
	EXPECT_TRUE(reader.cardPowered());

	// A null buffer only reports the length. A 2-byte buffer is refused, but length is still set
	// to the 4 bytes needed.
	length = 0;
	EXPECT_EQ(adapter.resetReader(handle, nullptr, nullptr, &length), COS_OK);
	EXPECT_EQ(length, kAtr.size());
	unsigned char small[2];
	length = sizeof(small);
	EXPECT_EQ(adapter.resetReader(handle, nullptr, small, &length), COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, kAtr.size());

	// Without a card the power-on fails, with the same conversion as an unpowered XfrBlock.
	reader.setCardPresent(false);
	EXPECT_EQ(adapter.resetReader(handle, nullptr, nullptr, nullptr),
		  COSCommon_DeviceIoRetConvert(DEVIO_DEV_COMMAND_FAIL));
}

TEST_F(CcidKeyAdapter, RefusalsWithoutTraffic)
{
	powerOn();
	// The message count taken here shows that none of the refusals below sends any CCID traffic.
	const size_t before = reader.messages().size();
	CmdSet_UKey request, reply;
	request.compose(0x00, 0x84, 0x00, 0x00, 8);
	// A null param or a null request is refused with COS_ARGUMENTBAD. Separate output and input
	// calls are not supported by this adapter.
	EXPECT_EQ(adapter.sendCommand(handle, nullptr, nullptr, nullptr, nullptr, &request, &reply),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(adapter.sendCommand(handle, nullptr, nullptr, nullptr, &param, nullptr, &reply),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(adapter.sendOutput(handle, nullptr, nullptr, nullptr, &param, &request),
		  COS_NOT_SUPPORTED);
	EXPECT_EQ(adapter.sendInput(handle, nullptr, nullptr, nullptr, &param, &reply),
		  COS_NOT_SUPPORTED);
	EXPECT_EQ(reader.messages().size(), before);
	EXPECT_NE(adapter.getProtocal(), nullptr);
	EXPECT_NE(adapter.getChannelCryptParam().getKey(), nullptr);
}

} /* namespace */
