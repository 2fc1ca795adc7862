/* BaseAPIEx_SerialFPModule through the real dispatcher, on a simulated
 * module that speaks a byte stream (a user device kind). */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialFPModule.h"
#include "COSAPI/CommandChannel/RecvParser_SModule.h"
#include "TestBytes.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpSimDevice.h"
#include "support/FakeClock.h"

namespace {

using namespace channeltest;
using cosapi::sim::FpModuleSim;
using cosapi::sim::FpReply;
using cosapi::sim::FpSimDevice;

/* A frame whose encrypted body has a padding that does not check out. */
const char kBadPadding[] = "EF01FFFF 00 01 0010 00112233445566778899aabbccddeeff 20FB";

// Each test builds a fresh simulated module, device, adapter and fake clock. The request is
// command A1 with no data.
class SerialAdapter : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// A null handle means the simulated device did not connect, and its status is printed in
		// hex.
		ASSERT_NE(device.handle(), nullptr) << std::hex << device.status();
		// A zeroed context leaves hasTimeout clear unless a test sets it.
		std::memset(&context, 0, sizeof(context));
		request.compose(0xA1, nullptr, 0);
		reply.resetInData();
	}

	// The simulated module and the adapter get the same SM4-CBC key and IV. The channel parameter
	// then becomes the adapter's active one, which exchange() passes on.
	void arm()
	{
		const Bytes k = testKey(), iv = testIv();
		sim.setChannelKey(k, iv);
		adapter.getChannelCryptParam().setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, k.data(),
							  k.size(), iv.data(), iv.size());
		adapter.setActiveCryptParam(&adapter.getChannelCryptParam());
	}

	// With no parser passed, status bytes are not interpreted; exchangeWithRetries passes one.
	COSRet exchange()
	{
		return adapter.sendCommand(device.handle(), &context, adapter.getActiveCryptParam(),
					   nullptr, &param, &request, &reply);
	}

	COSRet exchangeWithRetries()
	{
		return adapter.sendCommand(device.handle(), &context, adapter.getActiveCryptParam(),
					   nullptr, &param, &request, &reply, &parser);
	}

	cosapi::test::FakeClock clock;
	// The device holds the simulated module, so the module must be declared first, since members
	// are built in declaration order.
	FpModuleSim sim{ FpModuleSim::Link::Serial };
	FpSimDevice device{ sim };
	BaseAPIEx_SerialFPModule adapter;
	ProtocalParam_SerialFPModule param;
	RecvParser_SModule parser;
	_cosDeviceContext context;
	CmdSet_SModule request;
	CmdSet_SModule reply;
};

TEST_F(SerialAdapter, WakePrefixAndReadPattern)
{
	adapter.setLowPowerPrefix(true);
	context.hasTimeout = 1;
	context.timeout = 250;
	sim.script(0xA1, { FpReply::withStatus(0xE5, { 0x0A, 0x0B, 0x0C }) });
	ASSERT_EQ(exchange(), 0u);
	EXPECT_EQ(reply.getStatus(), 0xE5);
	EXPECT_EQ(reply.getResponseLength(), 3u);

	const auto transfers = sim.transfers();
	// One write, four single-byte reads for the sync, one read for the rest of the header, and one
	// for body and CRC: seven transfers.
	ASSERT_EQ(transfers.size(), 1u + 4u + 1u + 1u);
	// Mode 1 is the write and mode 2 is a read, as the transfer list records them.
	EXPECT_EQ(transfers[0].mode, 1u);
	EXPECT_EQ(transfers[0].written, hex("FFFF EF01FFFF 00 00 0001 A1 B483"));
	/* Four one-byte reads for the sync, the rest of the header, then body
	 * and CRC in one read. */
	const std::vector<size_t> lengths = { 1, 1, 1, 1, 4, 4 + 2 };
	for (size_t i = 0; i < lengths.size(); ++i) {
		EXPECT_EQ(transfers[i + 1].mode, 2u);
		EXPECT_EQ(transfers[i + 1].readLength, lengths[i]) << i;
	}
	// The context time-out reaches every transfer, the write included.
	for (const auto &t : transfers) {
		EXPECT_TRUE(t.hasTimeout);
		EXPECT_EQ(t.timeoutMs, 250u);
	}
	ASSERT_EQ(sim.requests().size(), 1u);
	EXPECT_TRUE(sim.requests()[0].wakePrefix);
	/* 5 ms after the write and after the successful read. */
	EXPECT_EQ(clock.sleeps(), (std::vector<uint64_t>{ 5000, 5000 }));

	adapter.setLowPowerPrefix(false);
	sim.script(0xA1, { FpReply::ok() });
	ASSERT_EQ(exchange(), 0u);
	// Index 7 is the first transfer of this second exchange. Without the prefix the frame starts
	// at EF01.
	EXPECT_EQ(sim.transfers()[7].written, hex("EF01FFFF 00 00 0001 A1 B483"));
	EXPECT_FALSE(sim.requests()[1].wakePrefix);
}

TEST_F(SerialAdapter, SyncSearch)
{
	struct Case {
		const char *what;
		Bytes noise;
		COSRet want;
	};
	const std::vector<Case> cases = {
		{ "garbage first", hex("000055"), 0u },
		{ "a stray EF before the sync", hex("EF"), 0u },
		{ "a partial sync before the sync", hex("EF01EF01FF"), 0u },
		{ "1023 bytes of noise", Bytes(1023, 0x00), 0u },
		/* The 1024th mismatch ends the search: the real sync is taken as
		 * the header, whose length then runs past the line. */
		{ "1024 bytes of noise", Bytes(1024, 0x00), 0x8000001Au },
	};
	for (const Case &c : cases) {
		// Each case gets its own module and device, so noise left on one line cannot reach the
		// next case.
		FpModuleSim s(FpModuleSim::Link::Serial);
		FpSimDevice d(s);
		FpReply r = FpReply::ok({ 0x42 });
		r.noise = c.noise;
		s.script(0xA1, { r });
		EXPECT_EQ(adapter.sendCommand(d.handle(), nullptr, nullptr, nullptr, &param, &request,
					      &reply),
			  c.want)
			<< c.what;
		// The reply is reset only after a success, before the next case reads into it.
		if (c.want == 0) {
			EXPECT_EQ(reply.getResponseData()[0], 0x42) << c.what;
			reply.resetInData();
		}
	}
}

TEST_F(SerialAdapter, ArmedChannel)
{
	arm();
	sim.script(0xA1, { FpReply::ok({ 0x01, 0x02 }) });
	ASSERT_EQ(exchangeWithRetries(), 0u);
	// The length field 0010 is one 16-byte block: the one-byte body A1 after padding and SM4
	// encryption.
	EXPECT_EQ(sim.transfers()[0].written,
		  hex("EF01FFFF 00 01 0010 7c8c43ad423ad0c35ecaf415c49062fb F067"));
	ASSERT_EQ(sim.requests().size(), 1u);
	EXPECT_TRUE(sim.requests()[0].encrypted);
	EXPECT_EQ(sim.requests()[0].body, hex("A1"));
	EXPECT_EQ(reply.getResponseLength(), 2u);

	/* A plain reply is taken on the armed channel. */
	FpReply plain = FpReply::withStatus(0xD0);
	plain.cipher = FpReply::Cipher::Plain;
	sim.script(0xA1, { plain });
	ASSERT_EQ(exchangeWithRetries(), 0u);
	EXPECT_EQ(reply.getStatus(), 0xD0);

	/* An encrypted reply to a plain request (no key) is ARGUMENTBAD. */
	FpReply encrypted = FpReply::ok();
	encrypted.cipher = FpReply::Cipher::Encrypted;
	sim.script(0xA1, { encrypted });
	// A null crypt parameter makes the request plain, yet the reply comes back encrypted.
	EXPECT_EQ(adapter.sendCommand(device.handle(), &context, nullptr, nullptr, &param, &request,
				      &reply, &parser),
		  0x80000002u);
}

TEST_F(SerialAdapter, SilenceIsRetriedFourTimes)
{
	// Four silent answers followed by a good one need five writes, so four retries.
	sim.script(0xA1, { FpReply::silence(), FpReply::silence(), FpReply::silence(),
			   FpReply::silence(), FpReply::ok({ 0x07 }) });
	ASSERT_EQ(exchangeWithRetries(), 0u);
	EXPECT_EQ(sim.writes(), 5u);
	EXPECT_EQ(reply.getResponseData()[0], 0x07);

	FpModuleSim mute(FpModuleSim::Link::Serial);
	FpSimDevice md(mute);
	// A module that never answers gets five writes, and the call then returns 0x8000001A.
	mute.setDefaultReply(FpReply::silence());
	EXPECT_EQ(adapter.sendCommand(md.handle(), nullptr, nullptr, nullptr, &param, &request, &reply,
				      &parser),
		  0x8000001Au);
	EXPECT_EQ(mute.writes(), 5u);

	/* A reply cut short also runs into the time-out, and is retried. */
	FpModuleSim cut(FpModuleSim::Link::Serial);
	FpSimDevice cd(cut);
	FpReply shortReply = FpReply::ok({ 1, 2, 3 });
	// The reply is cut to 9 bytes, so the rest of the frame never arrives.
	shortReply.cutTo = 9;
	cut.script(0xA1, { shortReply, FpReply::ok() });
	EXPECT_EQ(adapter.sendCommand(cd.handle(), nullptr, nullptr, nullptr, &param, &request, &reply,
				      &parser),
		  0u);
	EXPECT_EQ(cut.writes(), 2u);
}

TEST_F(SerialAdapter, CipherFailuresAreRetriedFourTimes)
{
	arm();
	// Four bad-padding replies and then a good one: the fifth send succeeds.
	std::vector<FpReply> replies(4, FpReply::rawBytes(hex(kBadPadding)));
	replies.push_back(FpReply::ok());
	sim.script(0xA1, replies);
	ASSERT_EQ(exchangeWithRetries(), 0u);
	EXPECT_EQ(sim.writes(), 5u);

	FpModuleSim bad(FpModuleSim::Link::Serial);
	FpSimDevice bd(bad);
	bad.setDefaultReply(FpReply::rawBytes(hex(kBadPadding)));
	// Padding that never checks out gives 0x80000019 after the same five sends.
	EXPECT_EQ(adapter.sendCommand(bd.handle(), nullptr, adapter.getActiveCryptParam(), nullptr,
				      &param, &request, &reply, &parser),
		  0x80000019u);
	EXPECT_EQ(bad.writes(), 5u);
}

TEST_F(SerialAdapter, CrcErrorStatusIsRetriedTenTimes)
{
	// Two CRC-error statuses (0xFF) are resent, and the third answer succeeds.
	sim.script(0xA1, { FpReply::withStatus(0xFF), FpReply::withStatus(0xFF), FpReply::ok() });
	ASSERT_EQ(exchangeWithRetries(), 0u);
	EXPECT_EQ(sim.writes(), 3u);
	EXPECT_EQ(reply.getStatus(), 0x00);

	/* A module that always reports a CRC error: 11 sends, then success with
	 * the status left for the caller. */
	FpModuleSim stuck(FpModuleSim::Link::Serial);
	FpSimDevice sd(stuck);
	stuck.setDefaultReply(FpReply::withStatus(0xFF));
	EXPECT_EQ(adapter.sendCommand(sd.handle(), nullptr, nullptr, nullptr, &param, &request, &reply,
				      &parser),
		  0u);
	EXPECT_EQ(stuck.writes(), 11u);
	EXPECT_EQ(reply.getStatus(), 0xFF);
	// The caller's own parse of the kept status gives 0x8000005D, as in the RecvParser_SModule
	// table.
	EXPECT_EQ(parser.receiveData2COSRet(reply.getStatus()), 0x8000005Du);

	// Without a parser, the same device makes this call return 0x80000002.
	EXPECT_EQ(adapter.sendCommand(sd.handle(), nullptr, nullptr, nullptr, &param, &request, &reply,
				      nullptr),
		  0x80000002u);

	/* Each retry reads into a reset reply: a longer answer after a
	 * CRC-error status without data still fits. */
	FpModuleSim grows(FpModuleSim::Link::Serial);
	FpSimDevice gd(grows);
	grows.script(0xA1, { FpReply::withStatus(0xFF), FpReply::ok({ 1, 2, 3 }) });
	// The previous call left data in the reply, so it is cleared first.
	reply.resetInData();
	EXPECT_EQ(adapter.sendCommand(gd.handle(), nullptr, nullptr, nullptr, &param, &request, &reply,
				      &parser),
		  0u);
	EXPECT_EQ(reply.getResponseLength(), 3u);
}

TEST_F(SerialAdapter, FailuresThatAreNotRetried)
{
	FpReply bad = FpReply::ok();
	bad.badCrc = true;
	sim.script(0xA1, { bad, FpReply::ok() });
	// A bad CRC fails at once with 0x8000000F. The good reply scripted after it is never asked
	// for.
	EXPECT_EQ(exchangeWithRetries(), 0x8000000Fu);
	EXPECT_EQ(sim.writes(), 1u);
	/* The pause after the write, none after a failed read. */
	EXPECT_EQ(clock.sleeps(), (std::vector<uint64_t>{ 5000 }));

	FpModuleSim gone(FpModuleSim::Link::Serial);
	FpSimDevice gd(gone);
	// A dropped line gives 0x80000003 after one write, with no resend.
	gone.script(0xA1, { FpReply::drop(), FpReply::ok() });
	EXPECT_EQ(adapter.sendCommand(gd.handle(), nullptr, nullptr, nullptr, &param, &request, &reply,
				      &parser),
		  0x80000003u);
	EXPECT_EQ(gone.writes(), 1u);

	FpModuleSim w(FpModuleSim::Link::Serial);
	FpSimDevice wd(w);
	// A failed write ends the call with the write as the only transfer.
	w.failNextWrite(DEVIO_COMMUNICATE_FAIL);
	EXPECT_EQ(adapter.sendCommand(wd.handle(), nullptr, nullptr, nullptr, &param, &request, &reply,
				      &parser),
		  0x80000003u);
	EXPECT_EQ(w.transfers().size(), 1u);
}

TEST_F(SerialAdapter, ApduOverTheModuleFrame)
{
	CmdSet_UKeyEx apdu, apduReply;
	// Command bytes 00 84 00 00 with Le 8. The handler answers with eight bytes and 9000 only for
	// that exact body, and with 6D00 otherwise.
	apdu.compose(0x00, 0x84, 0x00, 0x00, 8);
	apduReply.resetInData();
	sim.setHandler([](const cosapi::sim::FpRequest &r) {
		return r.body == hex("0084000000 0008")
			       ? FpReply::apdu(hex("0102030405060708"), 0x9000)
			       : FpReply::apdu({}, 0x6D00);
	});
	ASSERT_EQ(adapter.sendCommand(device.handle(), nullptr, nullptr, nullptr, &param, &apdu,
				      &apduReply),
		  0u);
	EXPECT_EQ(apduReply.getStatusWord(), 0x9000);
	EXPECT_EQ(apduReply.getResponseLength(), 8u);
}

/* Random line bytes in front of (or instead of) a reply: the read phase
 * ends with a code every time. */
TEST_F(SerialAdapter, RandomLineBytes)
{
	// A fixed seed makes every round repeat the same way.
	std::mt19937 rng(0xF00Du);
	const std::set<COSRet> allowed = { 0u, 0x80000002u, 0x80000008u, 0x8000000Fu, 0x80000019u,
					   0x8000001Au };
	for (int round = 0; round < 200; ++round) {
		Bytes noise(rng() % 64);
		// About one noise byte in four is forced to EF, so the sync search meets many false
		// starts.
		for (auto &b : noise)
			b = static_cast<unsigned char>(rng() % 4 == 0 ? 0xEF : rng());
		// Odd rounds carry a valid reply behind the noise; even rounds carry no reply at all.
		FpReply r = round % 2 ? FpReply::ok({ 0x11 }) : FpReply::rawBytes({});
		r.noise = noise;
		// Every fifth round the reply is cut to between 0 and 11 bytes.
		if (round % 5 == 0)
			r.cutTo = rng() % 12;
		sim.script(0xA1, { r });
		const COSRet ret = exchange();
		EXPECT_TRUE(allowed.count(ret)) << std::hex << ret << " round " << std::dec << round;
		/* Start the next round on a quiet line. */
		sim.takeOutput();
		reply.resetInData();
	}
}

} /* namespace */
