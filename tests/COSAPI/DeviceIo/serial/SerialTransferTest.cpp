/* Writes and timed reads of the serial transport against the device end of
 * a pseudo-terminal. Time-outs run on a virtual clock: time stands still
 * unless a test moves it, so a read only runs out when the test says so. */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "COSAPI/DeviceIo/SerialComm.h"
#include "SerialTestContext.h"
#include "sim/serial/LineClock.h"
#include "sim/serial/PtyDevice.h"

namespace {

using cosapi::sim::LineClock;
using cosapi::sim::PtyDevice;
using serialtest::Connection;
using serialtest::context;

constexpr size_t kMaxBlock = 102400;
/* A time-out that real time never reaches within a test run. */
constexpr uint64_t kHourMs = 60 * 60 * 1000;
/* Bounds for what the device side waits on; they only guard against hangs. */
constexpr int kArrivesMs = 10000;
constexpr auto kHangGuard = std::chrono::seconds(30);

std::vector<uint8_t> pattern(size_t length, uint32_t seed)
{
	std::vector<uint8_t> data(length);
	uint32_t x = seed;
	for (auto &b : data) {
		x = x * 1103515245u + 12345u;
		b = static_cast<uint8_t>(x >> 16);
	}
	return data;
}

/* The result and errno of a transport call. */
struct Outcome {
	DeviceIoRet result;
	int error;
};

class SerialTransfer : public testing::Test
{
protected:
	void SetUp() override { ASSERT_EQ(port_.open(dev_.path().c_str(), nullptr), DEVIO_OK); }

	DeviceIoRet send(const std::vector<uint8_t> &bytes, uint64_t timeoutMs = 0)
	{
		_deviceContext ctx = context(DEVIO_MODE_WRITE_ONLY, timeoutMs != 0, timeoutMs);
		return SerialComm_SendCmd_Ex(port_.get(), &ctx, bytes.data(), bytes.size(), nullptr,
					     nullptr);
	}

	DeviceIoRet receive(std::vector<uint8_t> &out, size_t length, uint64_t timeoutMs)
	{
		_deviceContext ctx = context(DEVIO_MODE_READ_ONLY, true, timeoutMs);
		out.assign(length, 0xEE);
		size_t replyLength = length;
		DeviceIoRet ret = SerialComm_SendCmd_Ex(port_.get(), &ctx, nullptr, 0, out.data(),
							&replyLength);
		EXPECT_EQ(replyLength, length) << "the length word is left as it was";
		return ret;
	}

	/* Runs a transport call on its own thread, so the test can move the
	 * clock while the call waits; returns once the call has taken its
	 * deadline (looked at the clock). */
	std::future<Outcome> start(std::function<DeviceIoRet()> call)
	{
		const uint64_t looks = clock_.looks();
		std::future<Outcome> pending = std::async(std::launch::async, [call] {
			errno = 0;
			const DeviceIoRet result = call();
			return Outcome{ result, errno };
		});
		const auto limit = std::chrono::steady_clock::now() + kHangGuard;
		while (clock_.looks() == looks && std::chrono::steady_clock::now() < limit)
			std::this_thread::yield();
		EXPECT_GT(clock_.looks(), looks) << "the call never took its deadline";
		return pending;
	}

	/* The outcome of a started call. The limit only guards against a call
	 * that would never end; the line is then cut so that it does. */
	Outcome finish(std::future<Outcome> &pending)
	{
		if (pending.wait_for(kHangGuard) != std::future_status::ready) {
			ADD_FAILURE() << "the call is still waiting";
			dev_.hangUp();
		}
		return pending.get();
	}

	LineClock clock_;
	PtyDevice dev_;
	Connection port_;
};

TEST_F(SerialTransfer, WriteArrivesAtTheDevice)
{
	const std::vector<uint8_t> frame = { 0xEF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x03,
					     0x01, 0x00, 0x05, 0x0A, 0x0D };
	ASSERT_EQ(send(frame), DEVIO_OK);
	EXPECT_EQ(dev_.read(frame.size(), kArrivesMs), frame) << "raw: no translation of 0x0A/0x0D";
	EXPECT_TRUE(dev_.readAvailable(20).empty());
}

TEST_F(SerialTransfer, LargestBlockIsWrittenCompletely)
{
	/* Far more than the line holds: the write goes on as the device drains. */
	const std::vector<uint8_t> block = pattern(kMaxBlock, 7);
	std::vector<uint8_t> seen;
	std::thread device([&] { seen = dev_.read(block.size(), kArrivesMs); });
	EXPECT_EQ(send(block), DEVIO_OK);
	device.join();
	EXPECT_EQ(seen, block);
}

TEST_F(SerialTransfer, WriteThatMakesNoProgressTimesOut)
{
	/* The device never reads, so the line fills up and stays full; the
	 * time-out counts from the moment the port takes nothing more. While
	 * the kernel still moves bytes along the line, the port takes a few
	 * more and the time-out starts again: the clock moves on until the
	 * port has taken nothing for a whole time-out. */
	const std::vector<uint8_t> block = pattern(kMaxBlock, 9);
	std::future<Outcome> write = start([&] { return send(block, kHourMs); });
	const auto limit = std::chrono::steady_clock::now() + kHangGuard;
	do
		clock_.advanceMs(kHourMs);
	while (write.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
	       std::chrono::steady_clock::now() < limit);
	const Outcome outcome = finish(write);
	EXPECT_EQ(outcome.result, DEVIO_TIMEOUT);
	EXPECT_EQ(outcome.error, ETIMEDOUT);

	/* The port stays open: what the device sends is still read. */
	ASSERT_TRUE(dev_.write({ 0x55 }));
	std::vector<uint8_t> out;
	EXPECT_EQ(receive(out, 1, 1000), DEVIO_OK);
	EXPECT_EQ(out, std::vector<uint8_t>{ 0x55 });
}

TEST_F(SerialTransfer, ReadsExactlyTheRequestedLength)
{
	ASSERT_TRUE(dev_.write({ 1, 2, 3, 4, 5, 6, 7, 8 }));
	std::vector<uint8_t> out;
	EXPECT_EQ(receive(out, 3, 1000), DEVIO_OK);
	EXPECT_EQ(out, (std::vector<uint8_t>{ 1, 2, 3 }));
	EXPECT_EQ(receive(out, 5, 1000), DEVIO_OK);
	EXPECT_EQ(out, (std::vector<uint8_t>{ 4, 5, 6, 7, 8 }));
}

TEST_F(SerialTransfer, BytesThatTrickleInAreReadCompletely)
{
	const std::vector<uint8_t> reply = pattern(24, 3);
	std::thread device([&] {
		for (uint8_t b : reply) {
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
			dev_.write(&b, 1);
		}
	});
	std::vector<uint8_t> out;
	EXPECT_EQ(receive(out, reply.size(), 5000), DEVIO_OK);
	device.join();
	EXPECT_EQ(out, reply);
}

TEST_F(SerialTransfer, LargestBlockIsReadCompletely)
{
	const std::vector<uint8_t> block = pattern(kMaxBlock, 11);
	std::thread device([&] { dev_.write(block, kArrivesMs); });
	std::vector<uint8_t> out;
	EXPECT_EQ(receive(out, block.size(), 10000), DEVIO_OK);
	device.join();
	EXPECT_EQ(out, block);
}

TEST_F(SerialTransfer, ReadTimeOutFollowsTheClock)
{
	std::vector<uint8_t> out;
	/* A millisecond before the time-out the read still takes what comes. */
	std::future<Outcome> read = start([&] { return receive(out, 4, kHourMs); });
	clock_.advanceMs(kHourMs - 1);
	ASSERT_TRUE(dev_.write({ 1, 2, 3, 4 }));
	EXPECT_EQ(finish(read).result, DEVIO_OK);
	EXPECT_EQ(out, (std::vector<uint8_t>{ 1, 2, 3, 4 }));

	/* At the time-out a silent port gives up. */
	std::vector<uint8_t> silent;
	read = start([&] { return receive(silent, 4, kHourMs); });
	clock_.advanceMs(kHourMs);
	const Outcome outcome = finish(read);
	EXPECT_EQ(outcome.result, DEVIO_TIMEOUT);
	EXPECT_EQ(outcome.error, ETIMEDOUT);
	EXPECT_EQ(silent, std::vector<uint8_t>(4, 0xEE)) << "nothing is copied on failure";
}

TEST_F(SerialTransfer, PartialReplyTimesOutFromTheStartOfTheRead)
{
	std::vector<uint8_t> out;
	std::future<Outcome> read = start([&] { return receive(out, 5, 1000); });
	/* Three of five bytes arrive part-way through, then nothing: they do
	 * not extend the time-out (a read that restarted its time on progress
	 * would still be waiting). */
	clock_.advanceMs(600);
	ASSERT_TRUE(dev_.write({ 0xA1, 0xA2, 0xA3 }));
	clock_.advanceMs(400);
	const Outcome outcome = finish(read);
	EXPECT_EQ(outcome.result, DEVIO_TIMEOUT);
	EXPECT_EQ(outcome.error, ETIMEDOUT);
	EXPECT_EQ(out, std::vector<uint8_t>(5, 0xEE)) << "partial data stays in the transport";

	/* The port stays open after the failure. */
	EXPECT_EQ(send({ 0x55 }, 1000), DEVIO_OK);
	EXPECT_EQ(dev_.read(1, kArrivesMs), std::vector<uint8_t>{ 0x55 });
}

TEST_F(SerialTransfer, ZeroTimeOutTakesOnlyWhatIsWaiting)
{
	ASSERT_TRUE(dev_.write({ 9, 8 }));
	std::vector<uint8_t> out;
	/* The first read waits until both bytes have reached the host side. */
	EXPECT_EQ(receive(out, 1, 1000), DEVIO_OK);
	EXPECT_EQ(out, std::vector<uint8_t>{ 9 });
	EXPECT_EQ(receive(out, 1, 0), DEVIO_OK);
	EXPECT_EQ(out, std::vector<uint8_t>{ 8 });
	EXPECT_EQ(receive(out, 1, 0), DEVIO_TIMEOUT);
}

TEST_F(SerialTransfer, VanishedDeviceFailsAtOnce)
{
	dev_.hangUp();
	std::vector<uint8_t> out;
	/* Time stands still: only the hang-up can end these calls. */
	std::future<Outcome> read = start([&] { return receive(out, 4, kHourMs); });
	EXPECT_EQ(finish(read).result, DEVIO_COMMUNICATE_FAIL);
	EXPECT_EQ(send({ 1, 2, 3 }, kHourMs), DEVIO_COMMUNICATE_FAIL);
}

TEST_F(SerialTransfer, LimitsAndBadArguments)
{
	std::vector<uint8_t> tooBig(kMaxBlock + 1, 0x11);
	EXPECT_EQ(send(tooBig, 1000), DEVIO_BUFFER_TOO_SMALL);
	EXPECT_TRUE(dev_.readAvailable(20).empty()) << "nothing of a refused block is written";

	unsigned char byte = 0x33;
	unsigned char reply[8] = {};
	std::vector<uint8_t> big(kMaxBlock + 1);
	struct Case {
		const char *what;
		uint32_t mode;
		const unsigned char *request;
		size_t requestLength;
		unsigned char *reply;
		size_t replyLength;
		bool nullReplyLength;
		DeviceIoRet expected;
	};
	const Case cases[] = {
		{ "write null data", DEVIO_MODE_WRITE_ONLY, nullptr, 1, nullptr, 0, true, DEVIO_ARGUMENTBAD },
		{ "write 0 bytes", DEVIO_MODE_WRITE_ONLY, &byte, 0, nullptr, 0, true, DEVIO_ARGUMENTBAD },
		{ "read into null", DEVIO_MODE_READ_ONLY, nullptr, 0, nullptr, 4, false, DEVIO_ARGUMENTBAD },
		{ "read null length", DEVIO_MODE_READ_ONLY, nullptr, 0, reply, 0, true, DEVIO_ARGUMENTBAD },
		{ "read 0 bytes", DEVIO_MODE_READ_ONLY, nullptr, 0, reply, 0, false, DEVIO_ARGUMENTBAD },
		{ "read too many", DEVIO_MODE_READ_ONLY, nullptr, 0, big.data(), kMaxBlock + 1, false,
		  DEVIO_BUFFER_TOO_SMALL },
		{ "mode 0", 0, &byte, 1, reply, sizeof(reply), false, DEVIO_ARGUMENTBAD },
		{ "mode 3 (write then read)", 3, &byte, 1, reply, sizeof(reply), false, DEVIO_ARGUMENTBAD },
		{ "mode 8", 8, &byte, 1, reply, sizeof(reply), false, DEVIO_ARGUMENTBAD },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		_deviceContext ctx = context(c.mode, true, 20);
		size_t replyLength = c.replyLength;
		EXPECT_EQ(SerialComm_SendCmd_Ex(port_.get(), &ctx, c.request, c.requestLength, c.reply,
						c.nullReplyLength ? nullptr : &replyLength),
			  c.expected);
	}
	EXPECT_TRUE(dev_.readAvailable(20).empty()) << "no bad call writes anything";

	size_t replyLength = sizeof(reply);
	EXPECT_EQ(SerialComm_SendCmd_Ex(port_.get(), nullptr, &byte, 1, reply, &replyLength),
		  DEVIO_ARGUMENTBAD);
	_deviceContext ctx = context(DEVIO_MODE_WRITE_ONLY);
	EXPECT_EQ(SerialComm_SendCmd_Ex(nullptr, &ctx, &byte, 1, reply, &replyLength),
		  DEVIO_ARGUMENTBAD);
}

} /* namespace */
