/* The SKF command layer of the Taveno device, through COSAPI_Connect to a
 * simulated key behind the Taveno framing on the device kind the
 * application registers: the whole key scenario, the frames it travels in,
 * the tag each call gives its frames, and what the class adds of its own. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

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

/* The tag pairs a call's frames: every chunk of one file transfer carries
 * the tag its call drew, and each call draws its own. */
TEST_F(SkfKeyTaveno, FileChunksCarryTheTagOfTheirCall)
{
	SKFAPI &key = skf();
	DevHandle *h = handle();
	ASSERT_EQ(skftest::authenticate(key, h, nullptr, model.settings().devAuthKey), COS_OK);
	const Struct_cosAPPLICATIONINFO record =
		skftest::appRecord("APP1", "ADMIN-PIN", 6, "123456", 3);
	ASSERT_EQ(key.createApplication(h, nullptr, &record), COS_OK);
	_COSAPI_SKF_AppOpenInfo open;
	const skftest::Bytes appName = skftest::bytesOf("APP1");
	ASSERT_EQ(key.openApplication(h, nullptr, appName.data(), appName.size(), &open), COS_OK);
	const uint16_t app = static_cast<uint16_t>(open.appId);
	ASSERT_EQ(skftest::verifyPin(key, h, nullptr, 1, app, "123456"), COS_OK);
	_COSAPI_SKF_FileAttr attr = skftest::userFile("F1", 10000);
	ASSERT_EQ(key.createFile(h, nullptr, app, &attr), COS_OK);

	/* The tags of the frames one call sends. */
	const auto tagsOf = [this](const std::function<COSRet()> &call) {
		const size_t before = device.requests().size();
		EXPECT_EQ(call(), COS_OK);
		const auto requests = device.requests();
		std::vector<uint16_t> tags;
		for (size_t i = before; i < requests.size(); ++i)
			tags.push_back(requests[i].tag);
		return tags;
	};
	const skftest::Bytes name = skftest::bytesOf("F1");
	skftest::Bytes data(9000);
	for (size_t i = 0; i < data.size(); ++i)
		data[i] = static_cast<uint8_t>(i * 13 + 1);
	/* Three chunks each way: 4084 + 4084 + 832 written, 4096 + 4096 + 808 read. */
	const std::vector<uint16_t> write = tagsOf([&] {
		return key.writeFile(h, nullptr, app, 0, name.data(), name.size(), data.data(),
				     data.size());
	});
	skftest::Bytes back(data.size());
	const auto read = [&] {
		size_t length = back.size();
		return key.readFile(h, nullptr, app, 0, data.size(), name.data(), name.size(),
				    back.data(), &length);
	};
	const std::vector<uint16_t> firstRead = tagsOf(read);
	EXPECT_EQ(back, data);
	const std::vector<uint16_t> secondRead = tagsOf(read);
	EXPECT_EQ(device.malformedWrites(), 0u);

	for (const auto *tags : { &write, &firstRead, &secondRead }) {
		ASSERT_EQ(tags->size(), 3u);
		EXPECT_EQ((*tags)[1], (*tags)[0]);
		EXPECT_EQ((*tags)[2], (*tags)[0]);
	}
	/* Three calls drawing one tag by chance: 1 in 2^32. */
	EXPECT_FALSE(write[0] == firstRead[0] && firstRead[0] == secondRead[0])
		<< "every call drew tag " << write[0];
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
