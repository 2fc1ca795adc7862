/* The write and read phases of the SPI key adapter lock separately: a
 * thread can write while another waits in its read phase, and the waiting
 * read receives the answer to that write. */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "../TestBytes.h"
#include "COSAPI/COSRet.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SPIKey.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_SPIKey.h"
#include "sim/fpmodule/FpSimDevice.h"
#include "sim/spikey/SpiKeySim.h"
#include "support/FakeClock.h"

namespace {

using channeltest::Bytes;
using channeltest::hex;
using cosapi::sim::SpiKeySim;

TEST(SpiKeyConcurrency, WriteGoesAheadWhileAReadWaits)
{
	cosapi::test::FakeClock clock;
	SpiKeySim sim([](const Bytes &payload) {
		Bytes answer = payload;
		answer.push_back(0x90);
		answer.push_back(0x00);
		return answer;
	});
	cosapi::sim::FpSimDevice device(sim);
	ASSERT_NE(device.handle(), nullptr);
	BaseAPIEx_SPIKey adapter;

	COSRet readResult = COS_UNKOWN;
	Bytes readData;
	std::thread reader([&] {
		ProtocalParam_SPIKey param;
		param.timeout = 0;
		CmdSet_UKeyEx reply;
		reply.resetInData();
		readResult = adapter.sendInput(device.handle(), nullptr, nullptr, nullptr, &param,
					       &reply);
		readData.assign(reply.getResponseData(),
				reply.getResponseData() + reply.getResponseLength());
	});
	/* Write once the reader is seen polling. */
	while (sim.readSizes().empty())
		std::this_thread::yield();
	CmdSet_UKeyEx abort;
	ASSERT_EQ(abort.compose(0x80, 0xF4, 0x00, 0x00, 0), COS_OK);
	ProtocalParam_SPIKey param;
	EXPECT_EQ(adapter.sendOutput(device.handle(), nullptr, nullptr, nullptr, &param, &abort),
		  COS_OK);
	reader.join();
	EXPECT_EQ(readResult, COS_OK);
	EXPECT_EQ(readData, hex("80F40000 000000"));
	EXPECT_EQ(sim.violations(), 0u);
}

} /* namespace */
