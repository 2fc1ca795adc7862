/* Connect, reset, APDU exchange and disconnect of the CCID transport
 * through the real libusb, against a reader simulated under umockdev. The
 * request bytes are checked against hand-written CCID messages. */
#include <gtest/gtest.h>

#include <errno.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/CCID.h"
#include "COSAPI/DeviceIo/CCIDWire.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "CcidTestSupport.h"
#include "sim/ccid/CcidReaderSim.h"
#include "sim/usb/UsbTestbed.h"
#include "support/FakeClock.h"

namespace {

using ccidtest::Bytes;
using ccidtest::concat;
using ccidtest::hex;
using cosapi::sim::CcidReaderSim;
using cosapi::sim::EmulatedUsbDevice;
using cosapi::sim::UsbDeviceDesc;
using cosapi::sim::UsbTestbed;
using cosapi::sim::kUsbBulk;
using cosapi::sim::kUsbInterrupt;

constexpr uint16_t kVendorP = COSAPI_USB_VID_CCID_VENDOR_P;
const char *const kPath = "0001:0005:00:Reader A";
const Bytes kAtr = hex("3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 01 00 00 00 00 6A");
/* SELECT of the master file, and the card's answer. */
const Bytes kSelect = hex("00 A4 00 00 02 3F 00");
const Bytes kSelectResponse = hex("62 04 82 02 38 21 90 00");

// SetUp adds one reader at address 5, with a responder. TearDown disconnects any transport still
// open. Tests that disconnect on their own set transport to null so this is not done twice.
class CcidExchange : public ::testing::Test
{
protected:
	void SetUp() override
	{
		bed = std::make_unique<UsbTestbed>();
		ASSERT_TRUE(bed->redirected()) << "run under umockdev-wrapper";
		reader.setAtr(kAtr);
		// SELECT gets its fixed answer. Echoing every other command lets a test check the whole
		// payload round trip.
		reader.respondWith([](const Bytes &command) {
			if (command == kSelect)
				return kSelectResponse;
			/* Any other command: echoed, then 90 00. */
			return concat(command, hex("90 00"));
		});
		device = &bed->addDevice(UsbDeviceDesc::ccidReader(kVendorP, 0x0010, 5, "Reader A"),
					 &reader);
	}
	void TearDown() override
	{
		if (transport) {
			EXPECT_EQ(CCID_DisConnect_Ex(transport, nullptr), DEVIO_OK);
		}
		// Reset before the members are destroyed: reader and extra are declared after bed, so they
		// would otherwise be destroyed before the testbed that uses them.
		bed.reset();
	}

	// A fatal assertion here returns only from this helper, and the test goes on after it.
	void connect()
	{
		ASSERT_EQ(CCID_Connect_Ex(kPath, nullptr, &transport), DEVIO_OK);
		ASSERT_NE(transport, nullptr);
	}
	void connectAndPowerOn()
	{
		connect();
		Bytes atr;
		ASSERT_EQ(reset(atr), DEVIO_OK);
	}

	// The buffer is prefilled with 0xEE so untouched bytes show. lastLength keeps the length as
	// the call left it, even on failure, and atr is trimmed only on success.
	DeviceIoRet reset(Bytes &atr, size_t capacity = 64)
	{
		atr.assign(capacity, 0xEE);
		size_t length = capacity;
		const DeviceIoRet rc = CCID_Reset_Ex(transport, nullptr, atr.data(), &length);
		lastLength = length;
		if (rc == DEVIO_OK)
			atr.resize(length);
		return rc;
	}

	// Works like reset. ctx is passed through so tests can set options, modes and time-outs.
	DeviceIoRet send(const Bytes &apdu, Bytes &reply, size_t capacity = 512,
			 _deviceContext *ctx = nullptr)
	{
		reply.assign(capacity, 0xEE);
		size_t length = capacity;
		const DeviceIoRet rc = CCID_SendCmd_Ex(transport, ctx, apdu.data(), apdu.size(),
						       reply.data(), &length);
		lastLength = length;
		if (rc == DEVIO_OK)
			reply.resize(length);
		return rc;
	}

	/* Another reader's device side, alive as long as the testbed. */
	CcidReaderSim &extraReader(const CcidReaderSim::Endpoints &endpoints = {})
	{
		extra.push_back(std::make_unique<CcidReaderSim>(endpoints));
		return *extra.back();
	}

	// Empty when nothing has been sent yet.
	Bytes lastMessage() const
	{
		const auto messages = reader.messages();
		return messages.empty() ? Bytes() : messages.back();
	}

	// sleeps() lists the waits requested during the test. The connect test finds 100000 among them
	// for 100 ms.
	cosapi::test::FakeClock clock;
	std::unique_ptr<UsbTestbed> bed;
	CcidReaderSim reader;
	std::vector<std::unique_ptr<CcidReaderSim>> extra;
	EmulatedUsbDevice *device = nullptr;
	// Opaque handle from CCID_Connect_Ex; null whenever no connection is open.
	void *transport = nullptr;
	size_t lastLength = 0;
};

// Connect waits but sends no CCID message. The card stays unpowered and the interface unclaimed;
// the device is open once.
TEST_F(CcidExchange, ConnectSettlesWithoutTouchingTheCard)
{
	connect();
	const auto sleeps = clock.sleeps();
	EXPECT_NE(std::find(sleeps.begin(), sleeps.end(), 100000u), sleeps.end())
		<< "connect waits 100 ms after the reset";
	EXPECT_TRUE(reader.messages().empty());
	EXPECT_FALSE(reader.cardPowered());
	EXPECT_EQ(device->claims(), 0u) << "the interface is claimed lazily";
	EXPECT_EQ(device->openClients(), 1u);
}

TEST_F(CcidExchange, ConnectRefusals)
{
	UsbDeviceDesc noBulkOut = UsbDeviceDesc::ccidReader(kVendorP, 0x0010, 6, "No OUT");
	noBulkOut.interfaces[0].endpoints = { { 0x81, kUsbBulk, 64 }, { 0x83, kUsbInterrupt, 8 } };
	bed->addDevice(noBulkOut, &reader);
	UsbDeviceDesc vendorOnly = UsbDeviceDesc::vendorClass(kVendorP, 0x0010, 7);
	bed->addDevice(vendorOnly, &reader);

	struct Case {
		const char *path;
		DeviceIoRet expected;
	};
	const Case cases[] = {
		{ "", DEVIO_ARGUMENTBAD },
		{ "0001:0005:00", DEVIO_DEVNAME_PARSE_FAIL },
		{ "0001:0005", DEVIO_DEVNAME_PARSE_FAIL },
		{ "0001:0009:00:Reader A", DEVIO_UNKOWN }, /* no such address */
		{ "0001:0005:01:Reader A", DEVIO_UNKOWN }, /* no such interface */
		{ "0001:0006:00:No OUT", DEVIO_UNKOWN },   /* no bulk OUT endpoint */
		{ "0001:0007:00:", DEVIO_UNKOWN },         /* not a CCID interface */
		{ "1:5:0:Reader A", DEVIO_UNKOWN },        /* not the path's form */
	};
	for (const Case &c : cases) {
		// A sentinel value, so the test can check that a refused connect leaves the handle
		// untouched.
		void *handle = reinterpret_cast<void *>(0x1);
		EXPECT_EQ(CCID_Connect_Ex(c.path, nullptr, &handle), c.expected) << c.path;
		EXPECT_EQ(handle, reinterpret_cast<void *>(0x1)) << c.path;
	}
	void *handle = nullptr;
	EXPECT_EQ(CCID_Connect_Ex(nullptr, nullptr, &handle), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(CCID_Connect_Ex(kPath, nullptr, nullptr), DEVIO_ARGUMENTBAD);
	// Each refused path is rejected without opening the device at address 5.
	EXPECT_EQ(device->opens(), 0u);
}

TEST_F(CcidExchange, TheInterfaceStringNeedNotMatch)
{
	// The interface string in the path is not compared; only address and interface number pick the
	// reader.
	for (const char *path : { "0001:0005:00:Another name", "0001:0005:00:" }) {
		void *other = nullptr;
		ASSERT_EQ(CCID_Connect_Ex(path, nullptr, &other), DEVIO_OK) << path;
		EXPECT_EQ(CCID_DisConnect_Ex(other, nullptr), DEVIO_OK);
	}
}

TEST_F(CcidExchange, ResetPowersTheCardOnAndReturnsItsAtr)
{
	connect();
	Bytes atr;
	ASSERT_EQ(reset(atr), DEVIO_OK);
	EXPECT_EQ(atr, kAtr);
	// IccPowerOn (0x62) with a zero length, slot 0 and sequence 0; the sequence byte is at offset
	// 6.
	EXPECT_EQ(reader.messages(), std::vector<Bytes>{ hex("62 00000000 00 00 00 0000") });
	EXPECT_TRUE(reader.cardPowered());

	/* A null ATR buffer asks for the length. */
	size_t length = 0;
	// This query sends a message too: the next reset's message carries sequence 02, so the card is
	// powered on again here instead of reusing the earlier ATR.
	EXPECT_EQ(CCID_Reset_Ex(transport, nullptr, nullptr, &length), DEVIO_OK);
	EXPECT_EQ(length, kAtr.size());
	/* A short one gets the length and nothing else. */
	EXPECT_EQ(reset(atr, kAtr.size() - 1), DEVIO_BUFFER_TOO_SMALL);
	EXPECT_EQ(lastLength, kAtr.size());
	EXPECT_EQ(atr, Bytes(kAtr.size() - 1, 0xEE));
	EXPECT_EQ(lastMessage(), hex("62 00000000 00 02 00 0000"));

	const size_t sent = reader.messages().size();
	// Bad arguments are refused before anything is sent.
	EXPECT_EQ(CCID_Reset_Ex(transport, nullptr, atr.data(), nullptr), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(CCID_Reset_Ex(nullptr, nullptr, atr.data(), &length), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(reader.messages().size(), sent);
}

TEST_F(CcidExchange, ResetWithoutACardFails)
{
	reader.setCardPresent(false);
	connect();
	Bytes atr;
	EXPECT_EQ(reset(atr), DEVIO_DEV_COMMAND_FAIL);
	// On failure the length is left as given.
	EXPECT_EQ(lastLength, 64u) << "no length on failure";
}

TEST_F(CcidExchange, ApduTravelsInAnXfrBlock)
{
	connectAndPowerOn();
	Bytes reply;
	ASSERT_EQ(send(kSelect, reply), DEVIO_OK);
	EXPECT_EQ(reply, kSelectResponse);
	// XfrBlock 0x6F. The length 07000000 is 7, little-endian, and the sequence is 01, after the
	// power-on's 00.
	EXPECT_EQ(lastMessage(), hex("6F 07000000 00 01 00 0000  00 A4 00 00 02 3F 00"));

	/* Exactly the response's length fits; one byte less does not. */
	ASSERT_EQ(send(kSelect, reply, kSelectResponse.size()), DEVIO_OK);
	EXPECT_EQ(reply, kSelectResponse);
	EXPECT_EQ(send(kSelect, reply, kSelectResponse.size() - 1), DEVIO_BUFFER_TOO_SMALL);
	EXPECT_EQ(lastLength, kSelectResponse.size());
	EXPECT_EQ(reply, Bytes(kSelectResponse.size() - 1, 0xEE));

	/* An empty APDU is an XfrBlock without data. */
	const uint8_t none = 0;
	reply.assign(16, 0xEE);
	size_t length = reply.size();
	// The data pointer must be non-null even for zero bytes; a null pointer is refused in
	// SendRefusals. The sequence is 04 because the short-buffer send before it still went out as
	// 03.
	ASSERT_EQ(CCID_SendCmd_Ex(transport, nullptr, &none, 0, reply.data(), &length), DEVIO_OK);
	reply.resize(length);
	EXPECT_EQ(reply, hex("90 00"));
	EXPECT_EQ(lastMessage(), hex("6F 00000000 00 04 00 0000"));

	/* A long one, beyond a packet. */
	Bytes big(300);
	for (size_t i = 0; i < big.size(); ++i)
		big[i] = static_cast<uint8_t>(i);
	ASSERT_EQ(send(big, reply, 1024), DEVIO_OK);
	EXPECT_EQ(reply, concat(big, hex("90 00")));
	// 300 is 0x012C, written little-endian as 2C010000; the data spans more than one 64-byte
	// packet.
	EXPECT_EQ(lastMessage(), concat(hex("6F 2C010000 00 05 00 0000"), big));
}

TEST_F(CcidExchange, SendRefusals)
{
	connectAndPowerOn();
	const size_t sent = reader.messages().size();
	Bytes reply(64);
	size_t length = reply.size();
	// No nonzero option is accepted. The check comes first, so even null arguments get this code.
	for (uint32_t option : { 1u, 8u, 0x80000000u }) {
		_deviceContext ctx{};
		ctx.option = option;
		EXPECT_EQ(CCID_SendCmd_Ex(transport, &ctx, kSelect.data(), kSelect.size(), reply.data(),
					  &length),
			  DEVIO_CALL_NOT_SUPPORTED)
			<< option;
		/* Refused before the arguments are looked at. */
		EXPECT_EQ(CCID_SendCmd_Ex(transport, &ctx, nullptr, 0, nullptr, nullptr),
			  DEVIO_CALL_NOT_SUPPORTED);
	}
	EXPECT_EQ(CCID_SendCmd_Ex(nullptr, nullptr, kSelect.data(), kSelect.size(), reply.data(),
				  &length),
		  DEVIO_ARGUMENTBAD);
	EXPECT_EQ(CCID_SendCmd_Ex(transport, nullptr, nullptr, 0, reply.data(), &length),
		  DEVIO_ARGUMENTBAD);
	EXPECT_EQ(CCID_SendCmd_Ex(transport, nullptr, kSelect.data(), kSelect.size(), nullptr,
				  &length),
		  DEVIO_ARGUMENTBAD);
	EXPECT_EQ(CCID_SendCmd_Ex(transport, nullptr, kSelect.data(), kSelect.size(), reply.data(),
				  nullptr),
		  DEVIO_ARGUMENTBAD);
	EXPECT_EQ(reader.messages().size(), sent) << "nothing was sent";

	/* The mode is not looked at. */
	_deviceContext ctx{};
	// The zeroed context with option 0 is accepted whatever its mode.
	ctx.mode = DEVIO_MODE_WRITE_ONLY;
	ASSERT_EQ(send(kSelect, reply, 64, &ctx), DEVIO_OK);
	EXPECT_EQ(reply, kSelectResponse);
}

TEST_F(CcidExchange, SequenceNumbersRunOnAndWrap)
{
	connectAndPowerOn();
	Bytes reply;
	for (int i = 1; i < 300; ++i) {
		// Encoding i in the APDU makes each echo distinct.
		const Bytes apdu = { 0x80, 0xCA, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i) };
		ASSERT_EQ(send(apdu, reply), DEVIO_OK) << i;
		ASSERT_EQ(reply, concat(apdu, hex("90 00"))) << i;
	}
	const auto messages = reader.messages();
	// One power-on plus 299 sends. The sequence byte is the message index modulo 256, so message
	// 256 wraps to 00.
	ASSERT_EQ(messages.size(), 300u);
	for (size_t i = 0; i < messages.size(); ++i)
		EXPECT_EQ(messages[i][6], static_cast<uint8_t>(i)) << i;
	EXPECT_EQ(messages[255][6], 0xFF);
	EXPECT_EQ(messages[256][6], 0x00);
}

/* Replies that the reader mangles: each gives its code, nothing is read
 * past what came, and the next exchange works again. */
TEST_F(CcidExchange, BadRepliesGiveTheirCodes)
{
	struct Case {
		const char *what;
		std::function<void(Bytes &)> edit;
		DeviceIoRet expected;
	};
	// The reply header's offsets: 1 to 4 length, 5 slot, 6 sequence, 7 status, 8 error. A failed
	// status or a nonzero error gives a command failure; a reply shorter than its header or its
	// length field is invalid. 100000 is 0x0186A0, little-endian A0 86 01.
	const Case cases[] = {
		{ "error byte", [](Bytes &r) { r[7] = 0x40; r[8] = 0xFE; }, DEVIO_DEV_COMMAND_FAIL },
		{ "error byte alone", [](Bytes &r) { r[8] = 0x01; }, DEVIO_DEV_COMMAND_FAIL },
		{ "failed, error 0", [](Bytes &r) { r[7] = 0x40; }, DEVIO_DEV_COMMAND_FAIL },
		{ "5 bytes", [](Bytes &r) { r.resize(5); }, DEVIO_RECEIVE_DATA_INVALID },
		{ "9 bytes", [](Bytes &r) { r.resize(9); }, DEVIO_RECEIVE_DATA_INVALID },
		{ "header only", [](Bytes &r) { r.resize(10); }, DEVIO_RECEIVE_DATA_INVALID },
		{ "one byte short", [](Bytes &r) { r.pop_back(); }, DEVIO_RECEIVE_DATA_INVALID },
		{ "length 4 GiB", [](Bytes &r) { r[1] = r[2] = r[3] = r[4] = 0xFF; },
		  DEVIO_RECEIVE_DATA_INVALID },
		{ "length 100000", [](Bytes &r) { r[1] = 0xA0; r[2] = 0x86; r[3] = 0x01; },
		  DEVIO_RECEIVE_DATA_INVALID },
		{ "sequence ahead", [](Bytes &r) { r[6] = static_cast<uint8_t>(r[6] + 1); },
		  DEVIO_RECEIVE_DATA_INVALID },
		{ "other slot", [](Bytes &r) { r[5] = 1; }, DEVIO_RECEIVE_DATA_INVALID },
	};
	connectAndPowerOn();
	Bytes reply;
	for (const Case &c : cases) {
		reader.editNextReply(c.edit);
		EXPECT_EQ(send(kSelect, reply), c.expected) << c.what;
		// The fixture's capacity of 512 comes back unchanged.
		EXPECT_EQ(lastLength, 512u) << c.what << ": no length on failure";
		// After each bad reply, a plain exchange must succeed again.
		ASSERT_EQ(send(kSelect, reply), DEVIO_OK) << "after " << c.what;
		EXPECT_EQ(reply, kSelectResponse);
	}

	/* Trailing bytes beyond the length field are not data. */
	reader.editNextReply([](Bytes &r) { r.insert(r.end(), { 0xAA, 0xBB }); });
	// The reply has its length field's bytes plus two more; only the counted bytes are returned.
	ASSERT_EQ(send(kSelect, reply), DEVIO_OK);
	EXPECT_EQ(reply, kSelectResponse);
}

TEST_F(CcidExchange, TimeExtensionsAreWaitedOut)
{
	connectAndPowerOn();
	Bytes reply;
	// Time-extension replies are not taken as the answer; the read goes on until the real reply.
	reader.timeExtensionsBeforeNextReply(3, 2);
	ASSERT_EQ(send(kSelect, reply), DEVIO_OK);
	EXPECT_EQ(reply, kSelectResponse);
	/* Also on a reset. */
	reader.timeExtensionsBeforeNextReply(1);
	Bytes atr;
	ASSERT_EQ(reset(atr), DEVIO_OK);
	EXPECT_EQ(atr, kAtr);
	ASSERT_EQ(send(kSelect, reply), DEVIO_OK);
	EXPECT_EQ(reply, kSelectResponse);
}

TEST_F(CcidExchange, LateRepliesOfEarlierMessagesAreSkipped)
{
	connectAndPowerOn();
	Bytes reply;
	/* A reply to message 0 that comes late, and its time extension. */
	reader.queueRaw(hex("80 00000000 00 00 80 01 00"));
	reader.queueRaw(hex("80 02000000 00 00 00 00 00 6A 82"));
	ASSERT_EQ(send(kSelect, reply), DEVIO_OK);
	EXPECT_EQ(reply, kSelectResponse);

	/* A wait that times out leaves its reply behind; the next exchange
	 * passes over it. */
	_deviceContext ctx{};
	// While the reader holds its replies, this time-out makes the read give up.
	ctx.hasTimeout = 1;
	ctx.timeout = 30;
	reader.holdReplies(true);
	EXPECT_EQ(send(hex("00 B0 00 00 04"), reply, 512, &ctx), DEVIO_TIMEOUT);
	reader.holdReplies(false);
	/* No time-out here: the answer is due, however slow this machine. */
	ASSERT_EQ(send(kSelect, reply), DEVIO_OK);
	EXPECT_EQ(reply, kSelectResponse);
}

TEST_F(CcidExchange, TransferFailures)
{
	connectAndPowerOn();
	Bytes reply;
	// The endpoints where the simulator injects failures.
	const uint8_t bulkOut = 0x02, bulkIn = 0x81;

	/* A write that fails with an I/O error claims the interface and is
	 * sent once more. */
	reader.failNext(bulkOut, -EPROTO);
	// The first EPROTO makes the transport claim the interface and write once more, and that
	// second write succeeds.
	ASSERT_EQ(send(kSelect, reply), DEVIO_OK);
	EXPECT_EQ(reply, kSelectResponse);
	EXPECT_EQ(device->claims(), 1u);
	/* Twice: the failure stands. */
	reader.failNext(bulkOut, -EPROTO, 2);
	EXPECT_EQ(send(kSelect, reply), DEVIO_COMMUNICATE_FAIL);
	/* Other write failures are not repeated. */
	reader.failNext(bulkOut, -EPIPE);
	EXPECT_EQ(send(kSelect, reply), DEVIO_UNKOWN);
	EXPECT_EQ(device->claims(), 1u) << "claimed once for good";

	/* A read failure is returned at once; the reply left behind is passed
	 * over by the next exchange. */
	const size_t sent = reader.messages().size();
	reader.failNext(bulkIn, -EPROTO);
	EXPECT_EQ(send(kSelect, reply), DEVIO_COMMUNICATE_FAIL);
	reader.failNext(bulkIn, -EPIPE);
	EXPECT_EQ(send(kSelect, reply), DEVIO_UNKOWN);
	// Read failures do not resend the message. The replies they leave behind are skipped by
	// sequence number in the next exchange.
	EXPECT_EQ(reader.messages().size(), sent + 2) << "each message sent once";
	ASSERT_EQ(send(kSelect, reply), DEVIO_OK);
	EXPECT_EQ(reply, kSelectResponse);
}

TEST_F(CcidExchange, AKernelDriverIsDetachedAndGivenBack)
{
	UsbDeviceDesc held = UsbDeviceDesc::ccidReader(kVendorP, 0x0010, 6, "Held");
	held.interfaces[0].kernelDriver = true;
	// extraReader keeps this simulator alive as long as the testbed.
	EmulatedUsbDevice &dev = bed->addDevice(held, &extraReader());

	void *handle = nullptr;
	ASSERT_EQ(CCID_Connect_Ex("0001:0006:00:Held", nullptr, &handle), DEVIO_OK);
	Bytes atr(64);
	size_t length = atr.size();
	ASSERT_EQ(CCID_Reset_Ex(handle, nullptr, atr.data(), &length), DEVIO_OK);
	// The kernel driver is detached when the reader is first used, here at reset, not at connect.
	EXPECT_EQ(dev.detaches(), 1u);
	EXPECT_FALSE(dev.kernelDriverBound(0));
	EXPECT_EQ(CCID_DisConnect_Ex(handle, nullptr), DEVIO_OK);
	EXPECT_EQ(dev.attaches(), 1u);
	EXPECT_TRUE(dev.kernelDriverBound(0));
}

TEST_F(CcidExchange, DisconnectPowersTheCardOff)
{
	connectAndPowerOn();
	Bytes reply;
	ASSERT_EQ(send(kSelect, reply), DEVIO_OK);
	ASSERT_TRUE(reader.cardPowered());
	EXPECT_EQ(CCID_DisConnect_Ex(transport, nullptr), DEVIO_OK);
	transport = nullptr;
	// IccPowerOff (0x63), sequence 02, after the power-on's 00 and the SELECT's 01.
	EXPECT_EQ(lastMessage(), hex("63 00000000 00 02 00 0000"));
	EXPECT_FALSE(reader.cardPowered());
	EXPECT_EQ(device->openClients(), 0u);
	EXPECT_EQ(CCID_DisConnect_Ex(nullptr, nullptr), DEVIO_ARGUMENTBAD);

	/* A reader that no longer answers is closed all the same. */
	connect();
	// The power-off write fails, but disconnect still reports success and closes the device.
	reader.failNext(0x02, -EPIPE);
	EXPECT_EQ(CCID_DisConnect_Ex(transport, nullptr), DEVIO_OK);
	// Cleared so TearDown does not disconnect the same handle again.
	transport = nullptr;
	EXPECT_EQ(device->openClients(), 0u);
}

TEST_F(CcidExchange, SecondInterfaceUsesItsOwnEndpoints)
{
	UsbDeviceDesc dual;
	dual.vendorId = 0x0925;
	dual.productId = 0x9026;
	dual.address = 8;
	dual.strings = { "First", "Second" };
	dual.interfaces.push_back({ 0, 0, 0x0B,
				    { { 0x81, kUsbBulk, 64 }, { 0x02, kUsbBulk, 64 },
				      { 0x83, kUsbInterrupt, 8 } },
				    1 });
	// Interface 1 lists its interrupt endpoint first and has two bulk OUT endpoints. The simulator
	// answers only on 0x85, 0x06 and 0x84, so the transport must pick the first bulk OUT, 0x06.
	dual.interfaces.push_back({ 1, 0, 0x0B,
				    { { 0x84, kUsbInterrupt, 8 }, { 0x85, kUsbBulk, 64 },
				      { 0x06, kUsbBulk, 64 }, { 0x07, kUsbBulk, 64 } },
				    2 });
	CcidReaderSim::Endpoints second;
	second.bulkIn = 0x85;
	second.bulkOut = 0x06;
	second.interruptIn = 0x84;
	CcidReaderSim &secondReader = extraReader(second);
	secondReader.setAtr(hex("3B 00"));
	bed->addDevice(dual, &secondReader);

	void *handle = nullptr;
	ASSERT_EQ(CCID_Connect_Ex("0001:0008:01:Second", nullptr, &handle), DEVIO_OK);
	Bytes atr(16);
	size_t length = atr.size();
	ASSERT_EQ(CCID_Reset_Ex(handle, nullptr, atr.data(), &length), DEVIO_OK);
	atr.resize(length);
	EXPECT_EQ(atr, hex("3B 00"));
	// The second reader gets the power-on at sequence 00; nothing reaches the default reader.
	EXPECT_EQ(secondReader.messages(), std::vector<Bytes>{ hex("62 00000000 00 00 00 0000") });
	EXPECT_EQ(CCID_DisConnect_Ex(handle, nullptr), DEVIO_OK);
}

TEST_F(CcidExchange, ThroughTheDispatcher)
{
	// Type 13 sends the record to the CCID transport, as DispatcherListsBothKinds shows. snprintf
	// keeps the copied path within the record's buffer.
	DevEnumRecord record{};
	record.devType = 13;
	std::snprintf(record.path, sizeof(record.path), "%s", kPath);
	DevHandle *handle = nullptr;
	ASSERT_EQ(DeviceIo_Connect_Ex(&record, nullptr, &handle), DEVIO_OK);
	Bytes atr(64);
	size_t length = atr.size();
	ASSERT_EQ(DeviceIo_Reset_Ex(handle, nullptr, atr.data(), &length), DEVIO_OK);
	atr.resize(length);
	EXPECT_EQ(atr, kAtr);
	Bytes reply(64);
	length = reply.size();
	ASSERT_EQ(DeviceIo_SendCmd_Ex(handle, nullptr, kSelect.data(), kSelect.size(), reply.data(),
				      &length),
		  DEVIO_OK);
	reply.resize(length);
	EXPECT_EQ(reply, kSelectResponse);
	_deviceContext ctx{};
	// The dispatcher passes the option through, and it is refused the same way.
	ctx.option = 8;
	EXPECT_EQ(DeviceIo_SendCmd_Ex(handle, &ctx, kSelect.data(), kSelect.size(), reply.data(),
				      &length),
		  DEVIO_CALL_NOT_SUPPORTED);
	EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, nullptr), DEVIO_OK);
	// The dispatcher's disconnect powers the card off, with sequence 02 after the power-on and the
	// SELECT.
	EXPECT_EQ(lastMessage(), hex("63 00000000 00 02 00 0000"));
}

} /* namespace */
