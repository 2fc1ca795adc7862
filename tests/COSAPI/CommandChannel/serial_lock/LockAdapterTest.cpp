/* BaseAPIEx_SerialLockFPModule through the real dispatcher, on a simulated
 * lock module plugged in as a user device kind. */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../TestBytes.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SerialLockFPModule.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_LockModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialLockFPModule.h"
#include "sim/fpmodule/FpSimDevice.h"
#include "sim/lockmodule/LockModuleSim.h"
#include "support/FakeClock.h"

namespace {

using namespace channeltest;
using cosapi::sim::FpSimDevice;
using cosapi::sim::LockModuleSim;

// A four-byte all-FF address, used to build the expected acknowledge packet in the raw-bytes test.
const std::array<uint8_t, 4> kBroadcast = { 0xFF, 0xFF, 0xFF, 0xFF };

// Members are constructed in the order they are declared, so sim exists before device is built on
// it. Each test therefore gets a fresh simulated module and an empty log of its writes, reads and
// sleeps.
class LockAdapter : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The device handle must exist before anything is exchanged; on failure the status is
		// printed in hex.
		ASSERT_NE(device.handle(), nullptr) << std::hex << device.status();
		std::memset(&context, 0, sizeof(context));
		// The shared request is a command package to the FFFFFFFF address, with code FE and the
		// four data bytes 4B 52 56 4E.
		const Bytes address = hex("FFFFFFFF"), krvn = hex("4B52564E");
		ASSERT_EQ(request.compose_package(PACKAGE_COMMAND, address.data(), 0xFE, krvn.data(),
						  krvn.size()),
			  COS_OK);
	}

	COSRet exchange(const CmdSet *req, CmdSet *rep)
	{
		// The adapter's own active crypt parameter is passed along; later in this file it is shown
		// to be null.
		return adapter.sendCommand(device.handle(), &context, adapter.getActiveCryptParam(),
					   nullptr, &param, req, rep);
	}

	cosapi::test::FakeClock clock;
	LockModuleSim sim;
	FpSimDevice device{ sim };
	BaseAPIEx_SerialLockFPModule adapter;
	ProtocalParam_SerialLockFPModule param;
	_cosDeviceContext context;
	CmdSet_LockModule request;
	CmdSet_LockModule reply;
};

TEST_F(LockAdapter, CommandAndAcknowledge)
{
	/* 07+00+05+00+12+34 = 0x0052 */
	sim.queueReply(hex("EF01 FFFFFFFF 07 0005 00 1234 0052"));
	ASSERT_EQ(exchange(&request, &reply), COS_OK);

	ASSERT_EQ(sim.writes().size(), 1u);
	// The length field 0007 counts the code, four data bytes and two sum bytes. The sum
	// 01+00+07+FE+4B+52+56+4E = 0x0247 is sent high byte first.
	EXPECT_EQ(sim.writes()[0], hex("EF01 FFFFFFFF 01 0007 FE 4B52564E 0247"));
	ASSERT_EQ(sim.requests().size(), 1u);
	EXPECT_TRUE(sim.requests()[0].checkOk);
	/* Sync, the rest of the header, then exactly L: one read each. */
	EXPECT_EQ(sim.readLengths(), (std::vector<size_t>{ 2, 7, 5 }));

	// The acknowledge's length field is 5: one code byte, two data bytes and two sum bytes, so the
	// package data is 12 34.
	EXPECT_EQ(reply.getPackageType(), PACKAGE_ACK);
	EXPECT_EQ(reply.getCode(), 0x00);
	EXPECT_EQ(reply.getPackageData(), hex("1234"));
	EXPECT_EQ(clock.sleeps(), (std::vector<uint64_t>{ 5000, 5000 }));
}

TEST_F(LockAdapter, NoSyncSearchAndNoRetry)
{
	/* The module's answer is shifted by one byte. */
	sim.queueReply(hex("00 EF01 FFFFFFFF 07 0003 00 000A"));
	// The first two bytes read are 00 EF, not the EF 01 sync, so the exchange fails after a single
	// two-byte read.
	EXPECT_EQ(exchange(&request, &reply), COS_RECEIVE_DATA_INVALID);
	EXPECT_EQ(sim.writes().size(), 1u);
	EXPECT_EQ(sim.readLengths(), (std::vector<size_t>{ 2 }));
	/* No pause after a failed read. */
	EXPECT_EQ(clock.sleeps(), (std::vector<uint64_t>{ 5000 }));

	/* What was left on the line is where the next read starts: 01 FF. */
	EXPECT_EQ(adapter.sendInput(device.handle(), &context, nullptr, nullptr, &param, &reply),
		  COS_RECEIVE_DATA_INVALID);
}

TEST_F(LockAdapter, ReadFailures)
{
	struct Case {
		const char *what;
		const char *wire;   /* null: silence */
		COSRet result;
		std::vector<size_t> reads;
	};
	const Case cases[] = {
		{ "silent module", nullptr, COS_DEV_TIMEOUT, { 2 } },
		{ "header cut short", "EF01 FFFF", COS_DEV_TIMEOUT, { 2, 7 } },
		/* L announces 4 but only 3 come: the transport times out. */
		{ "body cut short", "EF01 FFFFFFFF 07 0004 00 000A", COS_DEV_TIMEOUT, { 2, 7, 4 } },
		{ "identifier 05", "EF01 FFFFFFFF 05 0003 00 0008", COS_RECEIVE_DATA_INVALID,
		  { 2, 7, 3 } },
		{ "sum off", "EF01 FFFFFFFF 07 0003 00 000B", COS_RECEIVE_DATA_INVALID, { 2, 7, 3 } },
		/* L = 0: nothing more is read, and the packet is too short. */
		{ "length zero", "EF01 FFFFFFFF 07 0000", COS_RECEIVE_DATA_INVALID, { 2, 7 } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// Each case gets its own module and device, so bytes left over from one case never reach
		// the next; request and reply come from the fixture and are reused.
		LockModuleSim line;
		FpSimDevice dev{ line };
		ASSERT_NE(dev.handle(), nullptr);
		if (c.wire)
			line.queueReply(hex(c.wire));
		else
			line.queueSilence();
		EXPECT_EQ(adapter.sendCommand(dev.handle(), &context, nullptr, nullptr, &param,
					      &request, &reply),
			  c.result);
		EXPECT_EQ(line.writes().size(), 1u);
		// The expected reads run sync (2), then address, identifier and length (7), then L. A
		// timeout cuts the list at the read that never completed, and a bad identifier or sum is
		// only found once all three reads are done.
		EXPECT_EQ(line.readLengths(), c.reads);
	}
}

TEST_F(LockAdapter, ModuleFramesAndRawBytes)
{
	/* The lock boot loader's module commands: body A1 -> CRC B4 83. */
	CmdSet_SModule command, status;
	ASSERT_EQ(command.compose(0xA1, nullptr, 0), COS_OK);
	status.resetInData();
	// The reply body is status 00 followed by the data 12 34.
	sim.queueReply(LockModuleSim::moduleFrame({ 0x00, 0x12, 0x34 }));
	ASSERT_EQ(exchange(&command, &status), COS_OK);
	// A module frame uses address FFFF0000 and identifier 00, and its length 0003 counts the
	// one-byte body plus the two CRC bytes.
	EXPECT_EQ(sim.writes().back(), hex("EF01 FFFF0000 00 0003 A1 B483"));
	ASSERT_EQ(sim.requests().size(), 1u);
	EXPECT_TRUE(sim.requests()[0].moduleFrame);
	EXPECT_TRUE(sim.requests()[0].checkOk);
	EXPECT_EQ(status.getStatus(), 0x00);
	EXPECT_EQ(Bytes(status.getResponseData(), status.getResponseData() + status.getResponseLength()),
		  hex("1234"));

	/* Raw bytes out; the reply is the whole packet, 9 + L bytes. */
	const Bytes raw = hex("EF01 FFFFFFFF 01 0003 0D 0011");
	CmdSet_BinStream out, in;
	ASSERT_EQ(out.compose(raw.data(), raw.size()), COS_OK);
	in.resetInData();
	// The expected acknowledge is 9 header bytes plus L = 3 (code 00 and two sum bytes): twelve
	// bytes in all.
	const Bytes ack = LockModuleSim::packet(kBroadcast, 0x07, { 0x00 });
	ASSERT_EQ(exchange(&out, &in), COS_OK);
	EXPECT_EQ(sim.writes().back(), raw);
	EXPECT_EQ(Bytes(in.getResponseData(), in.getResponseData() + in.getResponseLength()), ack);
}

TEST_F(LockAdapter, LargeDataPacketAndSplitPhases)
{
	// 3000 bytes of the pattern i*7 truncated to a byte, far larger than the other packets, to
	// exercise long length fields.
	Bytes data(3000);
	for (size_t i = 0; i < data.size(); ++i)
		data[i] = static_cast<uint8_t>(i * 7);
	const Bytes address = hex("00000001");
	CmdSet_LockModule chunk;
	ASSERT_EQ(chunk.compose_package(PACKAGE_DATA, address.data(), 0, data.data(), data.size()),
		  COS_OK);
	sim.queueReply(LockModuleSim::packet({ 0, 0, 0, 1 }, 0x02, data));
	// sendOutput only writes the package; the queued reply is collected by the separate sendInput
	// below.
	ASSERT_EQ(adapter.sendOutput(device.handle(), &context, nullptr, nullptr, &param, &chunk),
		  COS_OK);
	ASSERT_EQ(sim.requests().size(), 1u);
	EXPECT_TRUE(sim.requests()[0].checkOk);
	EXPECT_EQ(sim.requests()[0].id, 0x02);
	EXPECT_EQ(sim.requests()[0].content, data);

	ASSERT_EQ(adapter.sendInput(device.handle(), &context, nullptr, nullptr, &param, &reply),
		  COS_OK);
	EXPECT_EQ(reply.getPackageType(), PACKAGE_DATA);
	EXPECT_EQ(reply.getPackageData(), data);
	// The third read is L = 3000 data bytes plus 2 sum bytes.
	EXPECT_EQ(sim.readLengths(), (std::vector<size_t>{ 2, 7, 3002 }));
	/* The split phases do not pause. */
	EXPECT_TRUE(clock.sleeps().empty());
}

TEST_F(LockAdapter, WriteSideErrors)
{
	sim.failNextWrite(DEVIO_COMMUNICATE_FAIL);
	// A device write failure becomes COS_COMMUNICATE_FAIL, and no read is attempted afterwards.
	EXPECT_EQ(exchange(&request, &reply), COS_COMMUNICATE_FAIL);
	EXPECT_TRUE(sim.readLengths().empty());

	EXPECT_EQ(exchange(nullptr, &reply), COS_ARGUMENTBAD);
	EXPECT_EQ(adapter.sendInput(device.handle(), &context, nullptr, nullptr, &param, nullptr),
		  COS_ARGUMENTBAD);

	CmdSet_LockModule odd;
	const Bytes address = hex("FFFFFFFF");
	ASSERT_EQ(odd.compose_package(static_cast<_PackageType>(9), address.data(), 0, nullptr, 0),
		  COS_OK);
	// Package type 9 is refused before anything is sent, so the module's write log stays empty,
	// with the failed write above not recorded in it either.
	EXPECT_EQ(exchange(&odd, &reply), COS_NOT_SUPPORTED);
	EXPECT_TRUE(sim.writes().empty());
	/* Nothing arms this channel. */
	EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);
}

} /* namespace */
