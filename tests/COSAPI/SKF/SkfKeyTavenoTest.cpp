/* The SKF command layer of the Taveno device, through COSAPI_Connect to a
 * simulated key behind the Taveno framing on the device kind the
 * application registers: the whole key scenario, the frames it travels in,
 * and what the class adds of its own. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "COSAPI/COSAPI.h"
#include "COSAPI/SKF/SKFAPI_7362Taveno.h"
#include "COSAPI/SKF/SkfKeyScenario.h"
#include "sim/skf/SkfApduServer.h"
#include "sim/skf/SkfTavenoFrontEnd.h"
#include "sim/taveno/TavenoSimDevice.h"
#include "support/FakeClock.h"

namespace {

using cosapi::sim::SkfApduServer;
using cosapi::sim::SkfKeyModel;
using cosapi::sim::SkfTavenoFrontEnd;
using cosapi::sim::TavenoSimDevice;

constexpr uint32_t kTavenoKind = 114;
constexpr _COSAPI_COSTYPE kTavenoType = 188;

class SkfKeyTaveno : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_EQ(device.registered(), DEVIO_OK);
		_COSAPI_ENUM_ELEMENT e;
		std::memset(&e, 0, sizeof(e));
		e.costype = kTavenoType;
		std::snprintf(e.path, sizeof(e.path), "%s", device.path().c_str());
		ASSERT_EQ(COSAPI_Connect(&e, nullptr, &connection), COS_OK);
	}
	void TearDown() override
	{
		if (connection) {
			EXPECT_EQ(COSAPI_DisConnect(connection, nullptr), COS_OK);
		}
	}

	SKFAPI &skf() const { return *connection->instance->skfAPI(); }
	DevHandle *handle() const { return connection->deviceHandle; }

	cosapi::test::FakeClock clock;
	TavenoSimDevice device{ kTavenoKind, "taveno-skf0" };
	SkfKeyModel model;
	SkfApduServer server{ model };
	SkfTavenoFrontEnd frontEnd{ device, server };
	_COSAPIContext *connection = nullptr;
};

TEST_F(SkfKeyTaveno, CarriesTheKeyScenario)
{
	ASSERT_NE(connection->instance->skfAPI(), nullptr);
	/* The Taveno device API reports no device information. */
	skftest::runKeyScenario(connection, nullptr, model, true, false, false);

	const auto requests = device.requests();
	ASSERT_FALSE(requests.empty());
	EXPECT_EQ(device.malformedWrites(), 0u);
	for (const auto &r : requests) {
		EXPECT_EQ(r.commandWord[0], 0x70);
		EXPECT_EQ(r.commandWord[1], 0x04);
		EXPECT_TRUE(r.checksumOk);
		EXPECT_EQ(r.frameLength % 8192, 0u);
	}
	/* Every frame carried one APDU, byte for byte. */
	const auto apdus = server.received();
	ASSERT_EQ(apdus.size(), requests.size());
	for (size_t i = 0; i < apdus.size(); ++i)
		EXPECT_EQ(SkfApduServer::Bytes(requests[i].body.begin(), requests[i].body.end()),
			  apdus[i])
			<< i;
}

TEST_F(SkfKeyTaveno, BusyKeyIsWaitedForOnTheClock)
{
	device.queueBusy(2);
	unsigned char random[16] = {};
	ASSERT_EQ(skf().genRandom(handle(), nullptr, random, sizeof(random)), COS_OK);
	EXPECT_EQ(clock.sleeps(), (std::vector<uint64_t>{ 1000, 2000 }));
	EXPECT_EQ(device.reads(), 3u);
}

TEST_F(SkfKeyTaveno, RawCommandsGoThroughUnmapped)
{
	const unsigned char getRandom[] = { 0x80, 0x50, 0x00, 0x00, 0x00, 0x00, 0x04 };
	size_t length = 0;
	ASSERT_EQ(skf().sendCommand(handle(), nullptr, getRandom, sizeof(getRandom), nullptr,
				    &length),
		  COS_OK);
	EXPECT_EQ(length, 6u);
	unsigned char reply[6] = {};
	length = sizeof(reply);
	ASSERT_EQ(skf().sendCommand(handle(), nullptr, getRandom, sizeof(getRandom), reply,
				    &length),
		  COS_OK);
	EXPECT_EQ(reply[4], 0x90);
	EXPECT_EQ(reply[5], 0x00);

	/* The raw path checks the tag echo. */
	device.echoWrongTagOnce();
	EXPECT_EQ(skf().sendCommand(handle(), nullptr, getRandom, sizeof(getRandom), reply,
				    &length),
		  COS_RECEIVE_DATA_INVALID);
	/* The APDU path does not. */
	device.echoWrongTagOnce();
	EXPECT_EQ(skf().genRandom(handle(), nullptr, reply, 4), COS_OK);
}

TEST_F(SkfKeyTaveno, CallsLeaveTheProcessRandSequenceAlone)
{
	std::srand(77);
	const int first = std::rand();
	const int second = std::rand();
	std::srand(77);
	unsigned char random[8];
	ASSERT_EQ(skf().genRandom(handle(), nullptr, random, sizeof(random)), COS_OK);
	ASSERT_EQ(skf().genRandom(handle(), nullptr, random, sizeof(random)), COS_OK);
	EXPECT_EQ(std::rand(), first);
	EXPECT_EQ(std::rand(), second);
	EXPECT_EQ(device.requests().size(), 2u);
}

TEST(SkfTavenoWithoutTransport, RefusesBeforeAnyArgument)
{
	SKFAPI_7362Taveno skf(nullptr);
	EXPECT_EQ(skf.genRandom(nullptr, nullptr, nullptr, 8), COS_BASEAPI_INVALID);
	EXPECT_EQ(skf.verifyPin(nullptr, nullptr, 9, 1, nullptr, 0), COS_BASEAPI_INVALID);
	EXPECT_EQ(skf.readFile(nullptr, nullptr, 1, 0, 10, nullptr, 0, nullptr, nullptr),
		  COS_BASEAPI_INVALID);
	size_t length = 0;
	EXPECT_EQ(skf.sendCommand(nullptr, nullptr, nullptr, 0, nullptr, &length),
		  COS_BASEAPI_INVALID);
	/* The checks and host-side encryption need no transport. */
	EXPECT_EQ(skf.checkPinType(1), COS_OK);
	size_t block = 0;
	EXPECT_EQ(skf.getAlgBlockLen(0x401, &block), COS_OK);
	EXPECT_EQ(block, 16u);
}

} /* namespace */
