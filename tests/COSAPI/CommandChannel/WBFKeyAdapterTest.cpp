/* BaseAPIEx_WBFKey through the real dispatcher, on a simulated module that
 * is plugged in as a user device kind. */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_PureBinStream.h"
#include "COSAPI/CommandChannel/CmdSet_Reader.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "TestBytes.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpSimDevice.h"
#include "support/FakeClock.h"

namespace {

using namespace channeltest;
using cosapi::sim::FpModuleSim;
using cosapi::sim::FpReply;
using cosapi::sim::FpSimDevice;

// Fixture for one adapter exchange. Each test gets a fresh simulated USB module opened as a
// device, a default adapter, a zeroed device context and a bare 0xB1 module request. Tests that
// need a second device build their own simulator locally, so its transfer log and write count
// start empty.
class WBFAdapter : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// A null handle means the simulated device could not be opened. The status is streamed in
		// hex so the failing code shows, and ASSERT stops the test before anything is sent.
		ASSERT_NE(device.handle(), nullptr) << std::hex << device.status();
		// Zeroing clears hasTimeout, timeout and mode. Only tests that set a time-out pass one,
		// and PlainExchange can check that mode is still 0 afterwards.
		std::memset(&context, 0, sizeof(context));
		// Command 0xB1 with no data is the key every fixture script answers on.
		request.compose(0xB1, nullptr, 0);
		reply.resetInData();
	}

	// Gives the simulator and the adapter the same SM4-CBC key and IV, then makes the adapter's
	// channel parameters the active ones. After this, send() passes them and requests go out
	// encrypted. The simulator needs the same key to decrypt the request and to encrypt its
	// answer.
	void armChannel(BaseAPIEx_WBFKey &a)
	{
		const Bytes k = testKey(), iv = testIv();
		sim.setChannelKey(k, iv);
		a.getChannelCryptParam().setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, k.data(),
						    k.size(), iv.data(), iv.size());
		a.setActiveCryptParam(&a.getChannelCryptParam());
	}

	// Runs one full write-then-read exchange on the fixture's device, context and param, with
	// whatever crypt parameters the adapter currently has active.
	COSRet send(BaseAPIEx_WBFKey &a, const CmdSet &req, CmdSet &rep)
	{
		return a.sendCommand(device.handle(), &context, a.getActiveCryptParam(), nullptr,
				     &param, &req, &rep);
	}

	// Gives the mode of each transfer in order. In these tests 1 is a write, 2 a read and 4 the
	// interrupt read, so {1,2,1,2} shows one retried read.
	std::vector<uint32_t> modes() const
	{
		std::vector<uint32_t> m;
		for (const auto &t : sim.transfers())
			m.push_back(t.mode);
		return m;
	}

	// Records the adapter's pauses so tests can compare them with the configured delays.
	cosapi::test::FakeClock clock;
	// Declared before device, which is built from it; members are initialised in declaration
	// order.
	FpModuleSim sim{ FpModuleSim::Link::Usb };
	FpSimDevice device{ sim };
	BaseAPIEx_WBFKey adapter;
	ProtocalParam_WBFKey param;
	_cosDeviceContext context;
	CmdSet_SModule request;
	CmdSet_SModule reply;
};

TEST_F(WBFAdapter, PlainExchange)
{
	// withStatus sets the status byte to 0xE4 and the data to 01 02. The reply set splits them
	// back into getStatus and getResponseData.
	sim.script(0xB1, { FpReply::withStatus(0xE4, { 0x01, 0x02 }) });
	context.hasTimeout = 1;
	context.timeout = 3000;
	// A non-zero device status is not a transport failure: sendCommand still returns 0 and the
	// status travels in the reply.
	ASSERT_EQ(send(adapter, request, reply), 0u);
	EXPECT_EQ(reply.getStatus(), 0xE4);
	EXPECT_EQ(Bytes(reply.getResponseData(), reply.getResponseData() + reply.getResponseLength()),
		  hex("0102"));

	const auto transfers = sim.transfers();
	// One write and one read: without retries, cascade or interrupt reads, the exchange has
	// exactly two transfers.
	ASSERT_EQ(transfers.size(), 2u);
	EXPECT_EQ(transfers[0].mode, 1u);
	// Frame size worked out: 4 + 1 + 1 + 2 header bytes, a 1-byte body and 2 CRC bytes make 11
	// bytes.
	EXPECT_EQ(transfers[0].written, hex("4B52564E C0 000B EF01FFFF 00 00 0001 B1 A402"));
	EXPECT_EQ(transfers[1].mode, 2u);
	// The read asks for the whole 102400-byte buffer, not the length of the expected reply.
	EXPECT_EQ(transfers[1].readLength, 102400u);
	/* The caller's time-out reaches the transport; its mode does not. */
	for (const auto &t : transfers) {
		EXPECT_TRUE(t.hasTimeout);
		EXPECT_EQ(t.timeoutMs, 3000u);
	}
	EXPECT_EQ(context.mode, 0u);
	// The simulator found nothing wrong with the framing it received.
	EXPECT_TRUE(sim.protocolErrors().empty());
}

TEST_F(WBFAdapter, ArmedChannel)
{
	armChannel(adapter);
	sim.script(0xB1, { FpReply::ok({ 0x01, 0x02 }) });
	ASSERT_EQ(send(adapter, request, reply), 0u);
	const auto transfers = sim.transfers();
	ASSERT_GE(transfers.size(), 1u);
	// The 1-byte body fills one 16-byte block, so the inner length is 0010. The frame is then 4 +
	// 1 + 1 + 2 + 16 + 2 = 26 bytes, 0x1A, against 11 bytes plain.
	EXPECT_EQ(transfers[0].written, hex("4B52564E C0 001A EF01FFFF 00 01 0010"
					    "e7ff3456807e379d96e11fbd8e2c0bfa C496"));
	const auto requests = sim.requests();
	ASSERT_EQ(requests.size(), 1u);
	// The simulator decrypted the body back to the single command byte.
	EXPECT_TRUE(requests[0].encrypted);
	EXPECT_EQ(requests[0].body, hex("B1"));
	/* The reply came encrypted and is delivered plain. */
	EXPECT_EQ(sim.transfers()[1].delivered,
		  hex("4B52564EC0 001A EF01FFFF 00 01 0010 ae79ff86fe388bd80d25154781b7a417 71F2"));
	EXPECT_EQ(reply.getStatus(), 0x00);
	EXPECT_EQ(reply.getResponseLength(), 2u);

	/* The device may answer plain on an armed channel. */
	FpReply plain = FpReply::withStatus(0xD0);
	// Cipher::Plain makes the simulator answer unencrypted although the channel is armed.
	plain.cipher = FpReply::Cipher::Plain;
	sim.script(0xB1, { plain });
	ASSERT_EQ(send(adapter, request, reply), 0u);
	EXPECT_EQ(reply.getStatus(), 0xD0);
}

TEST_F(WBFAdapter, ReadFailuresAreRetriedFourAttemptsInAll)
{
	// Three dropped replies, then success, for four attempts in all.
	sim.script(0xB1, { FpReply::drop(), FpReply::drop(), FpReply::drop(), FpReply::ok({ 0x09 }) });
	ASSERT_EQ(send(adapter, request, reply), 0u);
	// Each retry writes the request again, so the write count equals the number of attempts.
	EXPECT_EQ(sim.writes(), 4u);
	EXPECT_EQ(reply.getResponseLength(), 1u);
	EXPECT_EQ(reply.getResponseData()[0], 0x09);
	EXPECT_EQ(modes(), (std::vector<uint32_t>{ 1, 2, 1, 2, 1, 2, 1, 2 }));

	// A separate simulator, so its write count starts at zero. Four drops use up every attempt,
	// and the fifth scripted reply is never reached.
	FpModuleSim other(FpModuleSim::Link::Usb);
	FpSimDevice dev(other);
	other.script(0xB1, { FpReply::drop(), FpReply::drop(), FpReply::drop(), FpReply::drop(),
			     FpReply::ok() });
	// A null context and null crypt parameters: no time-out and no encryption.
	EXPECT_EQ(adapter.sendCommand(dev.handle(), nullptr, nullptr, nullptr, &param, &request,
				      &reply),
		  0x80000003u);
	EXPECT_EQ(other.writes(), 4u);
}

TEST_F(WBFAdapter, ARetrySendsTheSameFrame)
{
	armChannel(adapter);
	sim.script(0xB1, { FpReply::drop(), FpReply::drop(), FpReply::ok({ 0x01 }) });
	ASSERT_EQ(send(adapter, request, reply), 0u);
	std::vector<Bytes> written;
	for (const auto &t : sim.transfers())
		if (t.mode == 1)
			written.push_back(t.written);
	// This is the same frame as ArmedChannel's first write. Every retry resends identical
	// ciphertext.
	const Bytes frame = hex("4B52564E C0 001A EF01FFFF 00 01 0010"
				"e7ff3456807e379d96e11fbd8e2c0bfa C496");
	EXPECT_EQ(written, (std::vector<Bytes>{ frame, frame, frame }));
	EXPECT_EQ(reply.getResponseLength(), 1u);
}

TEST_F(WBFAdapter, AShortReplyAfterALongOneCarriesOnlyItsOwnBytes)
{
	// The long reply fills far more of the read buffer than the later replies, so stale bytes
	// would show.
	const Bytes longData(3000, 0xEE);
	// The three scripted replies are consumed in order, one per send.
	sim.script(0xB1, { FpReply::ok(longData), FpReply::ok({ 0x07 }), FpReply::withStatus(0x21) });
	ASSERT_EQ(send(adapter, request, reply), 0u);
	EXPECT_EQ(Bytes(reply.getResponseData(), reply.getResponseData() + reply.getResponseLength()),
		  longData);

	// A fresh reply set: its length must be 1, not the 3000 bytes left by the first exchange.
	CmdSet_SModule second;
	second.resetInData();
	ASSERT_EQ(send(adapter, request, second), 0u);
	EXPECT_EQ(Bytes(second.getResponseData(),
			second.getResponseData() + second.getResponseLength()),
		  hex("07"));

	CmdSet_SModule third;
	third.resetInData();
	ASSERT_EQ(send(adapter, request, third), 0u);
	EXPECT_EQ(third.getStatus(), 0x21);
	// A status-only reply yields zero data bytes.
	EXPECT_EQ(third.getResponseLength(), 0u);
	EXPECT_TRUE(sim.protocolErrors().empty());
}

TEST_F(WBFAdapter, OtherFailuresEndTheExchange)
{
	/* Silence is DEV_TIMEOUT, not retried. */
	sim.script(0xB1, { FpReply::silence(), FpReply::ok() });
	EXPECT_EQ(send(adapter, request, reply), 0x8000001Au);
	EXPECT_EQ(sim.writes(), 1u);

	/* A failed write is converted and nothing is read. */
	FpModuleSim w(FpModuleSim::Link::Usb);
	FpSimDevice wd(w);
	w.failNextWrite(DEVIO_COMMUNICATE_FAIL);
	EXPECT_EQ(adapter.sendCommand(wd.handle(), nullptr, nullptr, nullptr, &param, &request, &reply),
		  0x80000003u);
	// Only the failed write is logged; the read phase never runs.
	ASSERT_EQ(w.transfers().size(), 1u);

	/* A bad reply is RECEIVE_DATA_INVALID, not retried. */
	FpModuleSim c(FpModuleSim::Link::Usb);
	FpSimDevice cd(c);
	FpReply bad = FpReply::ok();
	// The CRC is corrupted, so the adapter rejects the frame on its first attempt.
	bad.badCrc = true;
	c.script(0xB1, { bad, FpReply::ok() });
	EXPECT_EQ(adapter.sendCommand(cd.handle(), nullptr, nullptr, nullptr, &param, &request, &reply),
		  0x8000000Fu);
	EXPECT_EQ(c.writes(), 1u);

	/* A request that cannot be framed sends nothing. */
	FpModuleSim n(FpModuleSim::Link::Usb);
	FpSimDevice nd(n);
	// The Reader command set has no framing here, so it is refused before any transfer.
	CmdSet_Reader reader;
	EXPECT_EQ(adapter.sendCommand(nd.handle(), nullptr, nullptr, nullptr, &param, &reader, &reply),
		  0x80000058u);
	// A 70000-byte body cannot fit a 16-bit length field, whose maximum is 65535, so the request
	// is refused before sending.
	const Bytes big(70000, 1);
	CmdSet_SModule huge;
	huge.compose(0x40, big.data(), big.size());
	EXPECT_EQ(adapter.sendCommand(nd.handle(), nullptr, nullptr, nullptr, &param, &huge, &reply),
		  0x80000035u);
	EXPECT_TRUE(n.transfers().empty());
}

TEST_F(WBFAdapter, CascadeChunksOfARequest)
{
	// Cascade splits each outgoing frame into tagged chunks.
	adapter.set_cascade_communicate(true);
	Bytes data(120);
	for (size_t i = 0; i < data.size(); ++i)
		data[i] = static_cast<unsigned char>(i);
	CmdSet_BinStream bin;
	bin.compose(data.data(), data.size());
	// kRaw keys the script for byte-stream requests, which carry no command byte.
	sim.script(FpModuleSim::kRaw, { FpReply::apdu({}, 0x9000) });
	CmdSet_BinStream binReply;
	binReply.resetInData();
	ASSERT_EQ(send(adapter, bin, binReply), 0u);

	const auto transfers = sim.transfers();
	// Three chunk writes and one read.
	ASSERT_EQ(transfers.size(), 4u);
	// Worked split: 120 bytes = 53 + 53 + 14. Full chunks carry tag C1 with length 0x35 (53), and
	// the last carries C0 with 0x0E (14). Each chunk is 7 header bytes plus at most 53 data bytes,
	// which is the 60-byte bound checked below.
	const Bytes c1 = hex("4B52564E C1 0035"), c0 = hex("4B52564E C0 000E");
	EXPECT_EQ(transfers[0].written, cat(c1, Bytes(data.begin(), data.begin() + 53)));
	EXPECT_EQ(transfers[1].written, cat(c1, Bytes(data.begin() + 53, data.begin() + 106)));
	EXPECT_EQ(transfers[2].written, cat(c0, Bytes(data.begin() + 106, data.end())));
	for (int i = 0; i < 3; ++i) {
		EXPECT_EQ(transfers[static_cast<size_t>(i)].mode, 1u);
		EXPECT_LE(transfers[static_cast<size_t>(i)].written.size(), 60u);
	}
	ASSERT_EQ(sim.requests().size(), 1u);
	EXPECT_EQ(sim.requests()[0].chunks, 3u);
	// The simulator rejoined the chunks into the original 120 bytes.
	EXPECT_EQ(sim.requests()[0].body, data);
	// The empty APDU reply carries only its two status-word bytes.
	EXPECT_EQ(binReply.getResponseLength(), 2u);
	EXPECT_TRUE(sim.protocolErrors().empty());
}

TEST_F(WBFAdapter, CascadeEdgeRequests)
{
	adapter.set_cascade_communicate(true);
	/* Exactly the tag and length: one empty last chunk. */
	const unsigned char none = 0;
	// An empty payload still goes out as one C0 chunk with length 0000.
	CmdSet_BinStream empty;
	empty.compose(&none, 0);
	CmdSet_BinStream binReply;
	sim.script(FpModuleSim::kRaw, { FpReply::ok() });
	ASSERT_EQ(send(adapter, empty, binReply), 0u);
	EXPECT_EQ(sim.transfers()[0].written, hex("4B52564E C0 0000"));

	/* A payload of exactly one chunk goes out as that chunk alone. */
	FpModuleSim full(FpModuleSim::Link::Usb);
	FpSimDevice fd(full);
	const Bytes fiftyThree(53, 0x3C);
	CmdSet_BinStream one;
	one.compose(fiftyThree.data(), fiftyThree.size());
	full.script(FpModuleSim::kRaw, { FpReply::ok() });
	ASSERT_EQ(adapter.sendCommand(fd.handle(), nullptr, nullptr, nullptr, &param, &one, &binReply),
		  0u);
	// Exactly 53 bytes take one C0 chunk with no C1 chunk before it, then one read.
	ASSERT_EQ(full.transfers().size(), 2u);
	EXPECT_EQ(full.transfers()[0].written, cat(hex("4B52564E C0 0035"), fiftyThree));

	/* Bytes without a tag are not stripped: nothing of the request is lost. */
	FpModuleSim raw(FpModuleSim::Link::Usb);
	FpSimDevice rd(raw);
	const Bytes data = hex("00112233445566778899");
	CmdSet_PureBinStream pure;
	pure.compose(data.data(), data.size());
	CmdSet_PureBinStream pureReply;
	pureReply.resetInData();
	raw.script(FpModuleSim::kRaw, { FpReply::ok() });
	ASSERT_EQ(adapter.sendCommand(rd.handle(), nullptr, nullptr, nullptr, &param, &pure,
				      &pureReply),
		  0u);
	// All ten bytes are sent after the chunk header, with length 000A.
	EXPECT_EQ(raw.transfers()[0].written, cat(hex("4B52564E C0 000A"), data));

	/* Too short to hold a tag and length. */
	const Bytes three = hex("010203");
	pure.compose(three.data(), three.size());
	EXPECT_EQ(adapter.sendOutput(rd.handle(), nullptr, nullptr, nullptr, &param, &pure),
		  0x80000002u);
}

TEST_F(WBFAdapter, CascadeReplyIsJoined)
{
	adapter.set_cascade_communicate(true);
	sim.setCascadeReplies(true);
	// 63 = 53 + 10, so the reply arrives as a C1 chunk of 53 and a C0 chunk of 10.
	Bytes body(63);
	for (size_t i = 0; i < body.size(); ++i)
		body[i] = static_cast<unsigned char>(0x80 + i);
	FpReply r;
	r.body = body;
	sim.script(FpModuleSim::kRaw, { r });
	const unsigned char one = 0x42;
	CmdSet_BinStream bin;
	bin.compose(&one, 1);
	CmdSet_BinStream binReply;
	binReply.resetInData();
	ASSERT_EQ(send(adapter, bin, binReply), 0u);

	const auto transfers = sim.transfers();
	// One write, then one read for each reply chunk.
	ASSERT_EQ(transfers.size(), 3u);
	EXPECT_EQ(transfers[1].delivered, cat(hex("4B52564E C1 0035"), Bytes(body.begin(), body.begin() + 53)));
	EXPECT_EQ(transfers[2].delivered, cat(hex("4B52564E C0 000A"), Bytes(body.begin() + 53, body.end())));
	EXPECT_EQ(Bytes(binReply.getResponseData(),
			binReply.getResponseData() + binReply.getResponseLength()),
		  body);

	/* A module frame in chunks is joined before it is unwrapped. */
	FpModuleSim m(FpModuleSim::Link::Usb);
	FpSimDevice md(m);
	m.setCascadeReplies(true);
	const Bytes payload(100, 0x5A);
	m.script(0xB1, { FpReply::ok(payload) });
	ASSERT_EQ(adapter.sendCommand(md.handle(), nullptr, nullptr, nullptr, &param, &request, &reply),
		  0u);
	EXPECT_EQ(Bytes(reply.getResponseData(), reply.getResponseData() + reply.getResponseLength()),
		  payload);
	// One write plus three chunk reads: the wrapped 100-byte payload needs more than two 53-byte
	// chunks.
	EXPECT_EQ(m.transfers().size(), 1u + 3u);
}

TEST_F(WBFAdapter, CascadeWithInterruptReads)
{
	adapter.set_cascade_communicate(true);
	// With interrupt waits on, each chunk read is preceded by a mode-4 transfer.
	adapter.set_wait_interrupt_before_input(true);
	sim.setCascadeReplies(true);
	// 60 bytes need two reply chunks, hence the two interrupt reads.
	sim.script(0xB1, { FpReply::ok(Bytes(60, 0x11)) });
	ASSERT_EQ(send(adapter, request, reply), 0u);
	/* One interrupt read before the first chunk and after each chunk that
	 * says more follow. */
	EXPECT_EQ(modes(), (std::vector<uint32_t>{ 1, 4, 2, 4, 2 }));
	EXPECT_EQ(reply.getResponseLength(), 60u);
}

TEST_F(WBFAdapter, CascadeReplyRefusals)
{
	adapter.set_cascade_communicate(true);
	const unsigned char one = 0x42;
	CmdSet_BinStream bin;
	bin.compose(&one, 1);
	CmdSet_BinStream binReply;
	binReply.resetInData();

	/* Neither tag. */
	sim.script(FpModuleSim::kRaw, { FpReply::rawBytes(hex("4B52564E C2 0001 00")) });
	EXPECT_EQ(send(adapter, bin, binReply), 0x8000000Fu);
	/* A more-follows tag cut short of its length field. */
	sim.script(FpModuleSim::kRaw, { FpReply::rawBytes(hex("4B52564E C1 00")) });
	EXPECT_EQ(send(adapter, bin, binReply), 0x8000000Fu);
	/* An empty transfer. */
	sim.script(FpModuleSim::kRaw, { FpReply::rawBytes({}) });
	// An empty read gives 0x80000002, not the invalid-data code of the two cases above.
	EXPECT_EQ(send(adapter, bin, binReply), 0x80000002u);

	/* A joined reply that would not fit the 16-bit length is refused. */
	sim.setCascadeReplies(true);
	FpReply huge;
	huge.body = Bytes(70000, 0x77);
	sim.script(FpModuleSim::kRaw, { huge });
	// 70000 joined bytes exceed 65535, so 0x80000008 is returned.
	EXPECT_EQ(send(adapter, bin, binReply), 0x80000008u);
}

TEST_F(WBFAdapter, WaitForInterruptAndPauses)
{
	// The constructor argument is the write sleep.
	BaseAPIEx_WBFKey sleepy(7);
	sleepy.set_wait_interrupt_before_input(true);
	// The clock records 1000 times each setting: 20 becomes 20000 and 7 becomes 7000.
	param.delayAfterWrite = 20;
	sim.script(0xB1, { FpReply::ok() });
	ASSERT_EQ(send(sleepy, request, reply), 0u);
	EXPECT_EQ(modes(), (std::vector<uint32_t>{ 1, 4, 2 }));
	/* Delay after write, write sleep, and the write sleep after the read. */
	EXPECT_EQ(clock.sleeps(), (std::vector<uint64_t>{ 20000, 7000, 7000 }));
}

/* The write sleep follows a write and a reply that arrived, never a
 * failure. */
TEST_F(WBFAdapter, NoWriteSleepAfterAFailure)
{
	BaseAPIEx_WBFKey sleepy(7);
	sim.script(0xB1, { FpReply::silence() });
	EXPECT_EQ(send(sleepy, request, reply), 0x8000001Au);
	// The silent read adds no second 7000: only the sleep after the write is recorded.
	EXPECT_EQ(clock.sleeps(), (std::vector<uint64_t>{ 7000 }));

	FpModuleSim w(FpModuleSim::Link::Usb);
	FpSimDevice wd(w);
	w.failNextWrite(DEVIO_COMMUNICATE_FAIL);
	EXPECT_EQ(sleepy.sendCommand(wd.handle(), nullptr, nullptr, nullptr, &param, &request, &reply),
		  0x80000003u);
	// The clock is not reset between the two cases, so the one entry means the failed write added
	// nothing.
	EXPECT_EQ(clock.sleeps(), (std::vector<uint64_t>{ 7000 }));
}

TEST_F(WBFAdapter, PhasesAlone)
{
	sim.script(0xB1, { FpReply::ok({ 0x33 }) });
	// The output phase alone writes the request; the scripted reply waits for the read.
	ASSERT_EQ(adapter.sendOutput(device.handle(), &context, nullptr, nullptr, &param, &request), 0u);
	// The input phase alone reads and unwraps the queued reply.
	ASSERT_EQ(adapter.sendInput(device.handle(), &context, nullptr, nullptr, &param, &reply), 0u);
	EXPECT_EQ(reply.getResponseData()[0], 0x33);
	/* Nothing more to read: the device is silent. */
	EXPECT_EQ(adapter.sendInput(device.handle(), &context, nullptr, nullptr, &param, &reply),
		  0x8000001Au);
}

} /* namespace */
