/* Connect, send and disconnect of the SCSI generic transport: the SG_IO
 * requests it makes, answered by a simulated SCSI device. */
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>

#include <climits>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/MassStorage.h"
#include "ScsiTestBed.h"
#include "support/RecordingSyslog.h"

namespace {

using Bytes = std::vector<uint8_t>;
using cosapi::sim::ScsiCommand;
using cosapi::sim::ScsiDeviceSim;
using cosapi::sim::ScsiReply;
using cosapi::sim::ScsiSysfsDevice;
using cosapi::test::RecordingSyslog;
using cosapi::test::ScsiTestBed;

// Starts from a zeroed context. Any nonzero hasTimeout makes timeout count, as the timeout test
// shows with the value 2.
_deviceContext contextFor(uint32_t mode, uint8_t hasTimeout = 0, uint64_t timeout = 0)
{
	_deviceContext ctx{};
	ctx.mode = mode;
	ctx.hasTimeout = hasTimeout;
	ctx.timeout = timeout;
	return ctx;
}

class ScsiSend : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ScsiSysfsDevice disk;
		disk.device = &device;
		bed.tree.add(disk);
	}
	// Tests that disconnect on their own set handle back to null, so it is not disconnected twice
	// here.
	void TearDown() override
	{
		if (handle) {
			EXPECT_EQ(MassStorage_DisConnect_Ex(handle, nullptr), DEVIO_OK);
		}
	}

	void connect()
	{
		ASSERT_EQ(MassStorage_Connect_Ex("/dev/sdb", nullptr, &handle), DEVIO_OK);
		ASSERT_NE(handle, nullptr);
	}

	DeviceIoRet write(const Bytes &input, uint8_t hasTimeout = 0, uint64_t timeout = 0)
	{
		_deviceContext ctx = contextFor(DEVIO_MODE_WRITE_ONLY, hasTimeout, timeout);
		return MassStorage_SendCmd_Ex(handle, &ctx, input.data(), input.size(), nullptr,
					      nullptr);
	}

	// The output is prefilled with 0xEE, so bytes the device did not write stay visible.
	// outputLength starts at the capacity given.
	DeviceIoRet read(const Bytes &input, Bytes &output, size_t capacity)
	{
		output.assign(capacity, 0xEE);
		outputLength = capacity;
		_deviceContext ctx = contextFor(DEVIO_MODE_READ_ONLY);
		return MassStorage_SendCmd_Ex(handle, &ctx, input.data(), input.size(), output.data(),
					      &outputLength);
	}

	ScsiTestBed bed;
	ScsiDeviceSim device{ "KRVN", "FP Disk" };
	void *handle = nullptr;
	size_t outputLength = 0;
};

// Every bad argument is refused before anything is opened. The 0x1 sentinel shows that out is left
// alone on failure, and no descriptor leaks. A successful connect opens the node read-only,
// non-blocking and close-on-exec.
TEST_F(ScsiSend, ConnectOpensTheNodeReadOnly)
{
	void *out = reinterpret_cast<void *>(0x1);
	EXPECT_EQ(MassStorage_Connect_Ex(nullptr, nullptr, &out), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(MassStorage_Connect_Ex("", nullptr, &out), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(MassStorage_Connect_Ex("/dev/sdb", nullptr, nullptr), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(MassStorage_Connect_Ex("/dev/sdx", nullptr, &out), DEVIO_CONNECT_FAIL);
	EXPECT_EQ(out, reinterpret_cast<void *>(0x1));
	EXPECT_EQ(bed.system.openDescriptors(), 0u);

	connect();
	EXPECT_EQ(bed.system.openDescriptors(), 1u);
	const int flags = bed.system.openFlags().back();
	EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
	EXPECT_NE(flags & O_NONBLOCK, 0);
	EXPECT_NE(flags & O_CLOEXEC, 0);

	// Reset succeeds without sending any command to the device.
	EXPECT_EQ(MassStorage_Reset_Ex(handle, nullptr, nullptr, nullptr), DEVIO_OK);
	EXPECT_EQ(device.commandCount(), 0u);
	EXPECT_EQ(MassStorage_DisConnect_Ex(handle, nullptr), DEVIO_OK);
	handle = nullptr;
	EXPECT_EQ(bed.system.openDescriptors(), 0u);
	EXPECT_EQ(MassStorage_DisConnect_Ex(nullptr, nullptr), DEVIO_ARGUMENTBAD);
}

// With n = 6, the next 6 bytes form the command block and the remaining 3 go to the device as
// data. The request allows 32 bytes of sense and a default timeout of 60000 ms. With n = 10, every
// byte after n is command block. The direction stays to-device, but there is no data area.
TEST_F(ScsiSend, WriteRequestFields)
{
	device.respondWith([](const ScsiCommand &) { return ScsiReply{}; });
	connect();
	ASSERT_EQ(write({ 0x06, 0xF1, 0x02, 0x03, 0x04, 0x05, 0x06, 0xAA, 0xBB, 0xCC }), DEVIO_OK);
	ASSERT_EQ(write({ 0x0A, 0x2A, 0, 0, 0, 0, 0x10, 0, 0, 0x01, 0 }), DEVIO_OK);
	const std::vector<ScsiCommand> sent = device.commands();
	ASSERT_EQ(sent.size(), 2u);

	EXPECT_EQ(sent[0].commandBlock, (Bytes{ 0xF1, 0x02, 0x03, 0x04, 0x05, 0x06 }));
	EXPECT_TRUE(sent[0].toDevice);
	EXPECT_EQ(sent[0].sgDirection, SG_DXFER_TO_DEV);
	EXPECT_EQ(sent[0].dataOut, (Bytes{ 0xAA, 0xBB, 0xCC }));
	EXPECT_EQ(sent[0].sgDataLength, 3u);
	EXPECT_EQ(sent[0].sgSenseRoom, 32u);
	EXPECT_EQ(sent[0].timeoutMs, 60000u);

	/* A command without data: no data area at all. */
	EXPECT_EQ(sent[1].commandBlock, (Bytes{ 0x2A, 0, 0, 0, 0, 0x10, 0, 0, 0x01, 0 }));
	EXPECT_EQ(sent[1].sgDirection, SG_DXFER_TO_DEV);
	EXPECT_EQ(sent[1].sgDataLength, 0u);
	EXPECT_FALSE(sent[1].sgDataPointer);
}

// The INQUIRY allocation length 0x24 is 36. Vendor is at bytes 8–15 padded to 8 characters, and
// product at bytes 16–31 padded to 16. The data length asked of the driver is the caller's
// capacity.
TEST_F(ScsiSend, ReadFillsTheCallersBuffer)
{
	connect();
	Bytes output;
	ASSERT_EQ(read({ 0x06, 0x12, 0x00, 0x00, 0x00, 0x24, 0x00 }, output, 36), DEVIO_OK);
	EXPECT_EQ(outputLength, 36u);
	EXPECT_EQ(std::string(output.begin() + 8, output.begin() + 16), "KRVN    ");
	EXPECT_EQ(std::string(output.begin() + 16, output.begin() + 32), "FP Disk         ");
	const ScsiCommand inquiry = device.commands().back();
	EXPECT_EQ(inquiry.sgDirection, SG_DXFER_FROM_DEV);
	EXPECT_EQ(inquiry.sgDataLength, 36u);
	EXPECT_TRUE(inquiry.sgDataPointer);
	EXPECT_TRUE(inquiry.dataOut.empty());

	/* A short answer: the length stays as asked, the rest untouched. */
	device.respondWith([](const ScsiCommand &command) {
		ScsiReply reply;
		if (command.commandBlock[0] == 0xC1)
			reply.data = { 1, 2, 3, 4, 5 };
		return reply;
	});
	// The device returns only 5 of 64 bytes. outputLength stays 64 rather than being reduced by
	// the residual, and byte 5 keeps its 0xEE.
	ASSERT_EQ(read({ 0x02, 0xC1, 0x40 }, output, 64), DEVIO_OK);
	EXPECT_EQ(outputLength, 64u);
	EXPECT_EQ(Bytes(output.begin(), output.begin() + 6), (Bytes{ 1, 2, 3, 4, 5, 0xEE }));

	/* Nothing to read: no data area. */
	ASSERT_EQ(read({ 0x02, 0xC1, 0x00 }, output, 0), DEVIO_OK);
	EXPECT_FALSE(device.commands().back().sgDataPointer);
	EXPECT_EQ(device.commands().back().sgDirection, SG_DXFER_FROM_DEV);
}

// With hasTimeout zero the timeout is always 60000 ms, whatever timeout says. Otherwise timeout is
// used in milliseconds: 0 stays 0, and 2^40 is clamped to UINT_MAX.
TEST_F(ScsiSend, TimeOutComesFromTheContext)
{
	device.respondWith([](const ScsiCommand &) { return ScsiReply{}; });
	connect();
	struct Case {
		uint8_t hasTimeout;
		uint64_t timeout;
		unsigned expected;
	};
	const std::vector<Case> cases = {
		{ 0, 0, 60000 },     { 0, 1500, 60000 }, { 1, 1500, 1500 },
		{ 1, 0, 0 },         { 2, 250, 250 },    { 1, 1ull << 40, UINT_MAX },
	};
	for (const Case &c : cases) {
		ASSERT_EQ(write({ 0x01, 0xF0 }, c.hasTimeout, c.timeout), DEVIO_OK);
		EXPECT_EQ(device.commands().back().timeoutMs, c.expected)
			<< int(c.hasTimeout) << " " << c.timeout;
	}
}

// A latency equal to the timeout still succeeds, while one millisecond more fails. A 1500 ms
// command fails under a 1000 ms timeout and passes under 2000 ms.
TEST_F(ScsiSend, ACommandMayTakeTheWholeTimeOut)
{
	unsigned latency = 0;
	device.respondWith([&](const ScsiCommand &) {
		ScsiReply reply;
		reply.latencyMs = latency;
		return reply;
	});
	connect();
	latency = 60000;
	EXPECT_EQ(write({ 0x01, 0xF0 }), DEVIO_OK);
	latency = 60001;
	EXPECT_EQ(write({ 0x01, 0xF0 }), DEVIO_COMMUNICATE_FAIL);
	latency = 1500;
	EXPECT_EQ(write({ 0x01, 0xF0 }, 1, 1000), DEVIO_COMMUNICATE_FAIL);
	EXPECT_EQ(write({ 0x01, 0xF0 }, 1, 2000), DEVIO_OK);
}

TEST_F(ScsiSend, RefusedInputNeverReachesTheDevice)
{
	connect();
	Bytes out(64, 0);
	size_t outLength = out.size();
	// Byte 0 is n = 17, followed by 17 bytes. The command block limit is 16, so this is one byte
	// over.
	const Bytes cdb17(18, 0x11); /* n = 17 and 17 bytes */
	struct Case {
		const char *what;
		uint32_t mode;
		bool withContext;
		Bytes input;
		bool nullInput;
		bool nullOutput;
		bool nullLength;
		DeviceIoRet expected;
	};
	// Only mode 1 (write) and mode 2 (read) are supported. A write needs at least the n byte, and
	// n must fit in the input. A read must have exactly n bytes after the n byte, plus an output
	// buffer and a length.
	const std::vector<Case> cases = {
		{ "no context", 1, false, { 1, 0 }, false, false, false, DEVIO_CALL_NOT_SUPPORTED },
		{ "mode 4", 4, true, { 1, 0 }, false, false, false, DEVIO_CALL_NOT_SUPPORTED },
		{ "mode 0", 0, true, { 1, 0 }, false, false, false, DEVIO_CALL_NOT_SUPPORTED },
		{ "mode 3", 3, true, { 1, 0 }, false, false, false, DEVIO_CALL_NOT_SUPPORTED },
		{ "write null input", 1, true, {}, true, false, false, DEVIO_ARGUMENTBAD },
		{ "write empty input", 1, true, {}, false, false, false, DEVIO_ARGUMENTBAD },
		{ "write n beyond input", 1, true, { 3, 0x2A, 0 }, false, false, false,
		  DEVIO_ARGUMENTBAD },
		{ "write n of 17", 1, true, cdb17, false, false, false, DEVIO_ARGUMENTBAD },
		{ "read with data", 2, true, { 1, 0x12, 0x99 }, false, false, false, DEVIO_ARGUMENTBAD },
		{ "read short of n", 2, true, { 2, 0x12 }, false, false, false, DEVIO_ARGUMENTBAD },
		{ "read null input", 2, true, {}, true, false, false, DEVIO_ARGUMENTBAD },
		{ "read empty input", 2, true, {}, false, false, false, DEVIO_ARGUMENTBAD },
		{ "read null output", 2, true, { 1, 0x12 }, false, true, false, DEVIO_ARGUMENTBAD },
		{ "read null length", 2, true, { 1, 0x12 }, false, false, true, DEVIO_ARGUMENTBAD },
		{ "read n of 17", 2, true, Bytes(18, 0x11), false, false, false, DEVIO_ARGUMENTBAD },
	};
	for (const Case &c : cases) {
		_deviceContext ctx = contextFor(c.mode);
		outLength = out.size();
		const DeviceIoRet rc = MassStorage_SendCmd_Ex(
			handle, c.withContext ? &ctx : nullptr, c.nullInput ? nullptr : c.input.data(),
			c.input.size(), c.nullOutput ? nullptr : out.data(),
			c.nullLength ? nullptr : &outLength);
		EXPECT_EQ(rc, c.expected) << c.what;
		// On refusal the output length is never changed.
		EXPECT_EQ(outLength, out.size()) << c.what;
	}
	_deviceContext ctx = contextFor(1);
	// A null handle is refused even with valid input. No refused case ever reaches the device.
	EXPECT_EQ(MassStorage_SendCmd_Ex(nullptr, &ctx, cdb17.data(), 2, nullptr, nullptr),
		  DEVIO_ARGUMENTBAD);
	EXPECT_EQ(device.commandCount(), 0u);
}

// Each failure source on its own gives DEVIO_COMMUNICATE_FAIL for both directions and leaves
// outputLength as passed in. The sources are check-condition status, BUSY status, the driver's
// info flag, host status and the request's errno. A clean reply afterwards succeeds, so no failure
// leaves lasting state.
TEST_F(ScsiSend, DeviceAndDriverFailures)
{
	RecordingSyslog syslog;
	ScsiReply next;
	device.respondWith([&](const ScsiCommand &) { return next; });
	connect();

	struct Case {
		const char *what;
		ScsiReply reply;
	};
	std::vector<Case> cases;
	{
		ScsiReply r;
		r.status = ScsiDeviceSim::kCheckCondition;
		r.sense = ScsiDeviceSim::senseData(0x05, 0x24, 0x00);
		cases.push_back({ "check condition", r });
	}
	{
		ScsiReply r;
		r.status = 0x08; /* BUSY, with the driver's info word clear */
		r.info = 0;
		cases.push_back({ "busy status", r });
	}
	{
		ScsiReply r;
		r.info = 1; /* the driver reports a check condition on its own */
		cases.push_back({ "driver check", r });
	}
	{
		ScsiReply r;
		r.hostStatus = 0x07; /* DID_ERROR */
		cases.push_back({ "host error", r });
	}
	{
		ScsiReply r;
		r.requestErrno = EIO;
		cases.push_back({ "request failed", r });
	}
	for (const Case &c : cases) {
		next = c.reply;
		EXPECT_EQ(write({ 0x01, 0xF2 }), DEVIO_COMMUNICATE_FAIL) << c.what;
		Bytes output;
		EXPECT_EQ(read({ 0x01, 0xF3 }, output, 16), DEVIO_COMMUNICATE_FAIL) << c.what;
		EXPECT_EQ(outputLength, 16u) << c.what;
	}
	next = ScsiReply{};
	EXPECT_EQ(write({ 0x01, 0xF2 }), DEVIO_OK);

	/* The sense data of a check condition is logged as the device gave it. */
	bool logged = false;
	for (const std::string &message : syslog.messages())
		logged |= message == "DATA[ sense ] length [ 18 ]: 70000500000000"
				     "0a00000000240000000000";
	EXPECT_TRUE(logged);
}

// The driver claims 250 bytes of sense, but the dump is clipped to the 32-byte sense buffer given
// to it.
TEST_F(ScsiSend, SenseLengthFromTheDriverIsBounded)
{
	RecordingSyslog syslog;
	ScsiReply next;
	next.status = ScsiDeviceSim::kCheckCondition;
	next.sense = Bytes(40, 0x5A);
	next.reportedSenseLength = 250; /* more than the buffer it was given */
	device.respondWith([&](const ScsiCommand &) { return next; });
	connect();
	EXPECT_EQ(write({ 0x01, 0xF2 }), DEVIO_COMMUNICATE_FAIL);
	std::string dump;
	for (const std::string &message : syslog.messages())
		if (message.find("DATA[ sense ]") != std::string::npos)
			dump = message;
	std::string hex;
	for (int i = 0; i < 32; ++i)
		hex += "5a";
	EXPECT_EQ(dump, "DATA[ sense ] length [ 32 ]: " + hex);

	/* No sense at all: nothing to dump. */
	syslog.clear();
	next.sense.clear();
	// With no sense bytes and the sim reporting -1, the failure is still returned, but no sense
	// dump is logged.
	next.reportedSenseLength = -1;
	EXPECT_EQ(write({ 0x01, 0xF2 }), DEVIO_COMMUNICATE_FAIL);
	for (const std::string &message : syslog.messages())
		EXPECT_EQ(message.find("DATA[ sense ]"), std::string::npos) << message;
}

// n = 0 is valid framing, so the transport passes the empty command block on. The driver refuses
// it before the device sees it, and both directions fail with DEVIO_COMMUNICATE_FAIL.
TEST_F(ScsiSend, CommandBlockOfZeroLengthIsLeftToTheDriver)
{
	connect();
	Bytes output;
	/* n = 0 frames correctly; the kernel refuses the empty command. */
	EXPECT_EQ(read({ 0x00 }, output, 8), DEVIO_COMMUNICATE_FAIL);
	EXPECT_EQ(write({ 0x00 }), DEVIO_COMMUNICATE_FAIL);
	EXPECT_EQ(device.commandCount(), 0u);
}

} /* namespace */
