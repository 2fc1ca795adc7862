/* The Taveno device connected through COSAPI_Connect on the simulated
 * device kind 114: the device API's pass-through, the index-file download
 * and the quantum-key usage query of the test API. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/CommandChannel/BaseAPIEx_7362Taveno.h"
#include "COSAPI/Factory/COSInstance.h"
#include "COSAPI/Taveno/DevAPI_7362Taveno.h"
#include "COSAPI/Taveno/TestAPI_7362Taveno.h"
#include "sim/taveno/TavenoSimDevice.h"
#include "support/FakeClock.h"

namespace {

using Bytes = std::vector<unsigned char>;
using cosapi::sim::TavenoRequest;
using cosapi::sim::TavenoSimDevice;

// kTavenoKind is the kind the simulated device registers under, and kTavenoType is the COS type
// that SetUp passes to COSAPI_Connect.
constexpr uint32_t kTavenoKind = 114;
constexpr _COSAPI_COSTYPE kTavenoType = 188;

class TavenoDevice : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The device must be registered before connecting, or the connect has nothing to find.
		ASSERT_EQ(device.registered(), DEVIO_OK);
		_COSAPI_ENUM_ELEMENT element{};
		element.costype = kTavenoType;
		// snprintf copies the simulator's path into the fixed-size path field and cuts it to fit.
		std::snprintf(element.path, sizeof(element.path), "%s", device.path().c_str());
		ASSERT_EQ(COSAPI_Connect(&element, nullptr, &connection), COS_OK);
	}
	void TearDown() override
	{
		// connection stays nullptr when SetUp's connect failed, so only an opened connection is
		// disconnected.
		if (connection) {
			EXPECT_EQ(COSAPI_DisConnect(connection, nullptr), COS_OK);
		}
	}

	// These accessors reach through the connection, so they are usable only after SetUp has
	// connected.
	DevAPI *dev() const { return connection->instance->devAPI(); }
	TestAPI *test() const { return connection->instance->testAPI(); }
	void *handle() const { return connection->deviceHandle; }

	/* Answers every request with the given APDU reply body. */
	void answer(Bytes body, uint16_t status = 0)
	{
		// body and status are captured by value, so every later request gets this reply until
		// answer or setFrontEnd is called again.
		device.setFrontEnd([body, status](const TavenoRequest &) {
			TavenoSimDevice::Answer a;
			a.status = status;
			a.body = body;
			return a;
		});
	}

	// Members are built in declaration order, so the fake clock exists before the simulated device
	// and is destroyed after it.
	cosapi::test::FakeClock clock;
	TavenoSimDevice device{ kTavenoKind, "taveno-dev0" };
	_COSAPIContext *connection = nullptr;
};

TEST_F(TavenoDevice, ConnectBuildsTheDeviceAndTestApis)
{
	ASSERT_NE(dev(), nullptr);
	ASSERT_NE(test(), nullptr);
	uint32_t mask = 0xFFFF;
	EXPECT_EQ(dev()->getSupportedDevInfo(&mask), COS_OK);
	// The mask comes back cleared to 0 from 0xFFFF, and none of these calls reaches the device
	// (checked at the end).
	EXPECT_EQ(mask, 0u);
	EXPECT_EQ(dev()->getSupportedDevInfo(nullptr), COS_ARGUMENTBAD);
	_COSAPI_DevInfo info{};
	EXPECT_EQ(dev()->getDeviceInfo(handle(), nullptr, 0xFFFFFFFF, &info), COS_NOT_SUPPORTED);
	EXPECT_TRUE(device.requests().empty());
}

TEST_F(TavenoDevice, PassThroughFollowsTheOutputRule)
{
	const Bytes command = { 0x00, 0x84, 0x00, 0x00, 0x08 };
	answer({ 1, 2, 3, 4, 0x90, 0x00 });

	// A null output buffer with a length asks only for the size: 6 is the whole reply, including
	// the trailing 90 00.
	size_t length = 0;
	ASSERT_EQ(dev()->sendCommand(handle(), nullptr, command.data(), command.size(),
				     static_cast<unsigned char *>(nullptr), &length),
		  COS_OK);
	EXPECT_EQ(length, 6u);

	Bytes out(6, 0);
	length = out.size();
	ASSERT_EQ(dev()->sendCommand(handle(), nullptr, command.data(), command.size(), out.data(),
				     &length),
		  COS_OK);
	EXPECT_EQ(out, (Bytes{ 1, 2, 3, 4, 0x90, 0x00 }));

	// A capacity of 5 is one byte short of 6: the call fails and length keeps the caller's 5.
	length = 5;
	EXPECT_EQ(dev()->sendCommand(handle(), nullptr, command.data(), command.size(), out.data(),
				     &length),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 5u);

	// All three calls were sent, including the size query and the too-small one. Each carries the
	// raw command under the same command word.
	const auto requests = device.requests();
	ASSERT_EQ(requests.size(), 3u);
	for (const auto &r : requests) {
		EXPECT_EQ(r.body, command);
		EXPECT_EQ(r.commandWord[0], 0x70);
		EXPECT_EQ(r.commandWord[1], 0x04);
	}

	/* A buffer without a length has no capacity: refused unsent. */
	EXPECT_EQ(dev()->sendCommand(handle(), nullptr, command.data(), command.size(), out.data(),
				     static_cast<size_t *>(nullptr)),
		  COS_ARGUMENTBAD);
	// Still 3: the refused call sent nothing.
	EXPECT_EQ(device.requests().size(), 3u);
}

TEST_F(TavenoDevice, PassThroughRepliesMustEchoTheTag)
{
	const Bytes command = { 0x01 };
	// The simulator answers the next request once with a tag that differs from the request's.
	device.echoWrongTagOnce();
	size_t length = 0;
	EXPECT_EQ(dev()->sendCommand(handle(), nullptr, command.data(), command.size(),
				     static_cast<unsigned char *>(nullptr), &length),
		  COS_RECEIVE_DATA_INVALID);
}

Bytes records(size_t count)
{
	// Each record is 8194 bytes. The value mixes the byte index with the record number, so a part
	// sent from the wrong offset shows up in the comparison.
	Bytes out(8194 * count);
	for (size_t i = 0; i < out.size(); ++i)
		out[i] = static_cast<unsigned char>(i * 7 + i / 8194);
	return out;
}

TEST_F(TavenoDevice, IndexFileIsSentInThreePacketsPerRecord)
{
	Bytes data = records(3);
	ASSERT_EQ(test()->writeIndexFile(handle(), nullptr, 2, 3, data.data()), COS_OK);
	const auto requests = device.requests();
	ASSERT_EQ(requests.size(), 9u);
	// 3072 + 3072 + 2050 = 8194, so each record takes exactly three packets.
	const size_t partData[3] = { 3072, 3072, 2050 };
	const Bytes lengthField[3] = { { 0x0C, 0x00 }, { 0x0C, 0x00 }, { 0x08, 0x00 } };
	for (size_t i = 0; i < requests.size(); ++i) {
		const TavenoRequest &r = requests[i];
		// For example, i = 4 gives record 1, part 1, and from = 8194 + 3072 = 11266 below.
		const size_t record = i / 3, part = i % 3;
		SCOPED_TRACE(i);
		EXPECT_EQ(r.commandWord[0], 0x70);
		EXPECT_EQ(r.commandWord[1], 0x05);
		EXPECT_EQ(r.tag, requests[0].tag);
		ASSERT_EQ(r.body.size(), 5 + partData[part]);
		EXPECT_EQ(r.body[0], 0x00);
		EXPECT_EQ(r.body[1], 6 + record);
		EXPECT_EQ(r.body[2], part);
		EXPECT_EQ(Bytes(r.body.begin() + 3, r.body.begin() + 5), lengthField[part]);
		const size_t from = 8194 * record + 3072 * part;
		EXPECT_EQ(Bytes(r.body.begin() + 5, r.body.end()),
			  Bytes(data.begin() + from, data.begin() + from + partData[part]));
	}
}

TEST_F(TavenoDevice, IndexFileArgumentsAndStartBlock)
{
	Bytes data = records(1);
	// Start 128 is refused while 127 is accepted further down; null data is refused; a count of 0
	// succeeds without sending anything.
	EXPECT_EQ(test()->writeIndexFile(handle(), nullptr, 128, 1, data.data()), COS_ARGUMENTBAD);
	EXPECT_EQ(test()->writeIndexFile(handle(), nullptr, 1, 1, nullptr), COS_ARGUMENTBAD);
	EXPECT_EQ(test()->writeIndexFile(handle(), nullptr, 5, 0, data.data()), COS_OK);
	EXPECT_TRUE(device.requests().empty());

	ASSERT_EQ(test()->writeIndexFile(handle(), nullptr, 127, 1, data.data()), COS_OK);
	ASSERT_EQ(device.requests().size(), 3u);
	EXPECT_EQ(device.requests()[0].body[0], 0x00);
	EXPECT_EQ(device.requests()[0].body[1], 127);

	/* 100 x 700 wraps to block 4,464; the device refuses the first packet,
	 * which ends the download there. */
	answer({}, 3);
	// After the 3 earlier requests, only the first packet of this download is sent, so the total
	// becomes 4.
	Bytes many(8194 * 700, 0);
	EXPECT_EQ(test()->writeIndexFile(handle(), nullptr, 100, 700, many.data()),
		  COS_COMMUNICATE_FAIL);
	const auto requests = device.requests();
	ASSERT_EQ(requests.size(), 4u);
	// body[0] and body[1] hold the block number big-endian.
	EXPECT_EQ((requests[3].body[0] << 8) | requests[3].body[1], 4464);
}

TEST_F(TavenoDevice, IndexFileStopsAtTheFirstFailedPacket)
{
	Bytes data = records(2);
	int seen = 0;
	device.setFrontEnd([&seen](const TavenoRequest &) {
		TavenoSimDevice::Answer a;
		// Only the fifth request fails. With index 4 that is record 1, part 1, and no packet
		// follows it.
		a.status = ++seen == 5 ? 2 : 0;
		return a;
	});
	EXPECT_EQ(test()->writeIndexFile(handle(), nullptr, 0, 2, data.data()), COS_DEV_TIMEOUT);
	const auto requests = device.requests();
	ASSERT_EQ(requests.size(), 5u);
	EXPECT_EQ(requests[4].body[1], 1);
	EXPECT_EQ(requests[4].body[2], 1);
}

TEST_F(TavenoDevice, QuantumKeyUsage)
{
	// The usage value is read from bytes 5 to 8, big-endian: 00 01 02 03 gives 0x00010203. The
	// first four bytes are not used.
	answer({ 0xAA, 0xBB, 0xCC, 0xDD, 0x00, 0x01, 0x02, 0x03, 0x90, 0x00 });
	uint32_t usage = 0;
	ASSERT_EQ(test()->getQuantumKeyUsage(handle(), nullptr, 7, &usage), COS_OK);
	EXPECT_EQ(usage, 0x00010203u);
	ASSERT_EQ(device.requests().size(), 1u);
	// The requested index, 7 here, is the last byte of the command.
	EXPECT_EQ(device.requests()[0].body, (Bytes{ 0x80, 0xEB, 0x00, 0x00, 0x00, 0x00, 0x01, 7 }));
	EXPECT_EQ(device.requests()[0].commandWord[0], 0x70);
	EXPECT_EQ(device.requests()[0].commandWord[1], 0x04);

	struct Case {
		const char *name;
		Bytes reply;
		COSRet expected;
	};
	// Seven data bytes are one short of the eight needed, and 6A 82 is mapped to
	// COS_FILE_NOT_FOUND. In both cases usage must keep its 0x55.
	const std::vector<Case> cases = {
		{ "seven bytes", { 1, 2, 3, 4, 5, 6, 7, 0x90, 0x00 }, COS_RECEIVE_DATA_INVALID },
		{ "status word", { 0x6A, 0x82 }, COS_FILE_NOT_FOUND },
	};
	for (const Case &c : cases) {
		answer(c.reply);
		usage = 0x55;
		EXPECT_EQ(test()->getQuantumKeyUsage(handle(), nullptr, 1, &usage), c.expected)
			<< c.name;
		EXPECT_EQ(usage, 0x55u) << c.name;
	}
	EXPECT_EQ(test()->getQuantumKeyUsage(handle(), nullptr, 1, nullptr), COS_ARGUMENTBAD);
	// One query above plus the two cases make 3; the null-usage call was refused before sending.
	EXPECT_EQ(device.requests().size(), 3u);
}

TEST_F(TavenoDevice, CallsLeaveTheProcessRandSequenceAlone)
{
	// Reseeding with the same value shows that the query did not draw from the process-wide rand()
	// sequence.
	std::srand(1234);
	const int first = std::rand();
	std::srand(1234);
	uint32_t usage = 0;
	answer({ 0, 0, 0, 0, 0, 0, 0, 1, 0x90, 0x00 });
	ASSERT_EQ(test()->getQuantumKeyUsage(handle(), nullptr, 1, &usage), COS_OK);
	EXPECT_EQ(std::rand(), first);
}

TEST(TavenoApisWithoutTransport, RefuseBeforeAnyArgument)
{
	// Built with no transport, each call returns COS_BASEAPI_INVALID even when its arguments, such
	// as start 200 or null data, would also be refused.
	DevAPI_7362Taveno dev(nullptr);
	TestAPI_7362Taveno test(nullptr);
	size_t length = 0;
	EXPECT_EQ(dev.initdevice(nullptr, nullptr, nullptr, 0), COS_BASEAPI_INVALID);
	EXPECT_EQ(dev.sendCommand(nullptr, nullptr, static_cast<const unsigned char *>(nullptr),
				  size_t(0), static_cast<unsigned char *>(nullptr), &length),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(test.writeIndexFile(nullptr, nullptr, 200, 1, nullptr), COS_BASEAPI_INVALID);
	EXPECT_EQ(test.getQuantumKeyUsage(nullptr, nullptr, 0, nullptr), COS_BASEAPI_INVALID);
}

} /* namespace */
