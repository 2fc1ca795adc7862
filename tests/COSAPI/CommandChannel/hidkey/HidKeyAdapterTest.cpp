/* The HID key adapter against the device side of the report framing,
 * through the real I/O dispatcher. */
#include <gtest/gtest.h>

#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_UKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDLegacyKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDSKFKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_RV817.h"
#include "COSAPI/DeviceIo/CommUtility/CommMutex.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "sim/fpmodule/FpSimDevice.h"
#include "sim/hidkey/HidKeySim.h"

namespace {

using cosapi::sim::FpSimDevice;
using cosapi::sim::HidKeySim;
using Bytes = std::vector<uint8_t>;

Bytes counting(size_t n)
{
	Bytes b(n);
	for (size_t i = 0; i < n; ++i)
		b[i] = static_cast<uint8_t>(i + 1);
	return b;
}

struct Rig {
	explicit Rig(const HidKeySim::Layout &layout = HidKeySim::Layout()) : sim(layout), device(sim) {}
	HidKeySim sim;
	FpSimDevice device;
};

COSRet sendBin(BaseAPIEx_HIDKey &adapter, Rig &rig, ProtocalParam_HIDKey &param,
	       const Bytes &request, CmdSet_BinStream &reply)
{
	CmdSet_BinStream set;
	set.compose(request.data(), request.size());
	reply.resetInData();
	return adapter.sendCommand(rig.device.handle(), nullptr, nullptr, nullptr, &param, &set,
				   &reply);
}

// Checks both the outgoing framing and the joined echo; with no handler set, the simulator's reply
// is the request itself, as the final comparison shows.
TEST(HidKeyAdapter, HundredByteCommandGoesOutInTwoReports)
{
	Rig rig;
	ASSERT_NE(rig.device.handle(), nullptr);
	BaseAPIEx_HIDKey adapter;
	ProtocalParam_HIDKey param;
	CmdSet_BinStream reply;
	const Bytes request = counting(100);
	ASSERT_EQ(sendBin(adapter, rig, param, request, reply), 0u);

	// The first report is the header, command byte 0xC0 and the two-byte total 0x0064 = 100, then
	// 64 - 7 = 57 data bytes, so it is full. The second report is the header, a zero byte and the
	// other 43 bytes, padded with zeros to 64.
	const auto written = rig.sim.writtenReports();
	ASSERT_EQ(written.size(), 2u);
	Bytes first = { 'K', 'R', 'V', 'N', 0xC0, 0x00, 0x64 };
	for (int i = 1; i <= 57; ++i)
		first.push_back(static_cast<uint8_t>(i));
	Bytes second = { 'K', 'R', 'V', 'N', 0x00 };
	for (int i = 58; i <= 100; ++i)
		second.push_back(static_cast<uint8_t>(i));
	second.resize(64, 0);
	EXPECT_EQ(written[0], first);
	EXPECT_EQ(written[1], second);

	/* The echo came back in two reports and was joined. */
	ASSERT_EQ(reply.getResponseLength(), 100u);
	EXPECT_EQ(Bytes(reply.getResponseData(), reply.getResponseData() + 100), request);
	EXPECT_EQ(rig.sim.violations(), 0u);
}

TEST(HidKeyAdapter, ShortApduFitsOneReport)
{
	Rig rig;
	BaseAPIEx_HIDKey adapter;
	ProtocalParam_HIDKey param;
	// The handler answers every request with one data byte and the status word 0x9000.
	rig.sim.setHandler([](const Bytes &) { return Bytes{ 0xAB, 0x90, 0x00 }; });
	const unsigned char data[2] = { 0x3F, 0x00 };
	CmdSet_UKey request, reply;
	request.compose(0x00, 0xA4, 0x00, 0x00, data, 2);
	reply.resetInData();
	ASSERT_EQ(adapter.sendCommand(rig.device.handle(), nullptr, nullptr, nullptr, &param,
				      &request, &reply), 0u);
	const auto written = rig.sim.writtenReports();
	ASSERT_EQ(written.size(), 1u);
	// The seven APDU bytes (CLA, INS, P1, P2, Lc = 2 and two data bytes) follow the seven-byte
	// header, whose total is 0x0007. The rest of the 64-byte report is zero.
	Bytes expected = { 'K', 'R', 'V', 'N', 0xC0, 0x00, 0x07, 0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00 };
	expected.resize(64, 0);
	EXPECT_EQ(written[0], expected);
	// The last two reply bytes become the status word, leaving one byte of response data.
	EXPECT_EQ(reply.getStatusWord(), 0x9000);
	ASSERT_EQ(reply.getResponseLength(), 1u);
	EXPECT_EQ(reply.getResponseData()[0], 0xAB);
}

TEST(HidKeyAdapter, FiftySevenBytesFitTheFirstReportAlone)
{
	Rig rig;
	BaseAPIEx_HIDKey adapter;
	ProtocalParam_HIDKey param;
	CmdSet_BinStream reply;
	// 57 bytes exactly fill the first report, and one byte more needs a second report.
	// writtenReports accumulates over the rig, so the second call adds two reports to reach three.
	ASSERT_EQ(sendBin(adapter, rig, param, counting(57), reply), 0u);
	EXPECT_EQ(rig.sim.writtenReports().size(), 1u);
	ASSERT_EQ(sendBin(adapter, rig, param, counting(58), reply), 0u);
	EXPECT_EQ(rig.sim.writtenReports().size(), 3u);
}

TEST(HidKeyAdapter, ReplyOverThreeReportsIsJoinedAndExtraReportRead)
{
	Rig rig;
	BaseAPIEx_HIDKey adapter;
	ProtocalParam_HIDKey param;
	const Bytes answer = counting(200); /* 57 + 59 + 59 + 25 */
	rig.sim.setHandler([&](const Bytes &) { return answer; });
	CmdSet_BinStream reply;
	ASSERT_EQ(sendBin(adapter, rig, param, { 0x01 }, reply), 0u);
	ASSERT_EQ(reply.getResponseLength(), 200u);
	EXPECT_EQ(Bytes(reply.getResponseData(), reply.getResponseData() + 200), answer);
	// The reply takes four reports. The adapter then reads one report more after the last one, as
	// the record's extraRead of 1 asks by default.
	EXPECT_EQ(rig.sim.reads(), 4u + 1u);
}

TEST(HidKeyAdapter, ReportForAnotherCommandByteIsSkipped)
{
	Rig rig;
	BaseAPIEx_HIDKey adapter;
	ProtocalParam_HIDKey param;
	// A report with command byte 0xD0 sits in front of the reply. The adapter reads and drops it,
	// then reads the reply and the extra report: three reads in all.
	Bytes foreign = { 'K', 'R', 'V', 'N', 0xD0, 0x00, 0x02, 0xEE, 0xEE };
	foreign.resize(64, 0);
	rig.sim.queueReport(foreign);
	rig.sim.setHandler([](const Bytes &) { return Bytes{ 0x11, 0x22 }; });
	CmdSet_BinStream reply;
	ASSERT_EQ(sendBin(adapter, rig, param, { 0x01 }, reply), 0u);
	ASSERT_EQ(reply.getResponseLength(), 2u);
	EXPECT_EQ(reply.getResponseData()[0], 0x11);
	EXPECT_EQ(rig.sim.reads(), 3u);
}

/* The variants against devices framing the way each expects. */
TEST(HidKeyAdapter, RecordVariants)
{
	{
		// The SKF record frames with command byte 0xD0, so the simulator is set to the same byte.
		// One reply read plus the extra read makes two.
		HidKeySim::Layout skf;
		skf.commandByte = 0xD0;
		Rig rig(skf);
		BaseAPIEx_HIDKey adapter;
		ProtocalParam_HIDSKFKey param;
		CmdSet_BinStream reply;
		ASSERT_EQ(sendBin(adapter, rig, param, { 0x05 }, reply), 0u);
		EXPECT_EQ(rig.sim.writtenReports()[0][4], 0xD0);
		EXPECT_EQ(rig.sim.reads(), 2u);
	}
	{
		Rig rig;
		BaseAPIEx_HIDKey adapter;
		ProtocalParam_RV817 param;
		CmdSet_BinStream reply;
		ASSERT_EQ(sendBin(adapter, rig, param, { 0x05 }, reply), 0u);
		EXPECT_EQ(rig.sim.reads(), 1u); /* no extra report */
	}
	{
		Rig rig(HidKeySim::legacyKeyLayout());
		BaseAPIEx_HIDKey adapter;
		ProtocalParam_HIDLegacyKey param;
		// Legacy reports are 255 bytes long and have their own header, so 300 bytes split into 251
		// + 49.
		const Bytes request = counting(300); /* 251 + 49 */
		CmdSet_BinStream reply;
		ASSERT_EQ(sendBin(adapter, rig, param, request, reply), 0u);
		const auto written = rig.sim.writtenReports();
		ASSERT_EQ(written.size(), 2u);
		EXPECT_EQ(written[0].size(), 255u);
		EXPECT_EQ(Bytes(written[0].begin(), written[0].begin() + 4), (Bytes{ 0xF1, 0x01, 0x2C, 0x01 }));
		EXPECT_EQ(written[0][253], 251); /* last data byte, one byte left free */
		EXPECT_EQ(written[0][254], 0);
		// Data in the second report starts at index 2 with byte 252, the one after the 251 sent
		// before.
		EXPECT_EQ(Bytes(written[1].begin(), written[1].begin() + 3), (Bytes{ 0xF1, 0x00, 252 }));
		ASSERT_EQ(reply.getResponseLength(), 300u);
		EXPECT_EQ(Bytes(reply.getResponseData(), reply.getResponseData() + 300), request);
	}
}

TEST(HidKeyAdapter, ConstructorByteOverridesExtraRead)
{
	Rig rig;
	// The byte given to the constructor replaces the record's extraRead during sendCommand. So
	// param itself is changed by the call, and only the reply report is read.
	BaseAPIEx_HIDKey adapter(0);
	ProtocalParam_HIDKey param;
	ASSERT_EQ(param.extraRead, 1);
	CmdSet_BinStream reply;
	ASSERT_EQ(sendBin(adapter, rig, param, { 0x05 }, reply), 0u);
	EXPECT_EQ(param.extraRead, 0);
	EXPECT_EQ(rig.sim.reads(), 1u);
}

TEST(HidKeyAdapter, BadRepliesGiveClearCodes)
{
	struct Case {
		const char *what;
		Bytes report;
		COSRet expected;
	};
	// noHeader's first byte is wrong; tooLong's total 0xFFFF = 65535 is over the 1000-byte buffer.
	// shortReport claims 0x30 = 48 bytes but holds only 2, and lengthCut ends after the first of
	// the two length bytes.
	Bytes noHeader = { 'X', 'R', 'V', 'N', 0xC0, 0x00, 0x01, 0x00 };
	Bytes tooLong = { 'K', 'R', 'V', 'N', 0xC0, 0xFF, 0xFF };
	Bytes shortReport = { 'K', 'R', 'V', 'N', 0xC0, 0x00, 0x30, 0x01, 0x02 };
	Bytes lengthCut = { 'K', 'R', 'V', 'N', 0xC0, 0x00 };
	// Only noHeader is padded to a full 64-byte report; the other reports keep the short lengths
	// their cases depend on.
	noHeader.resize(64, 0);
	const Case cases[] = {
		{ "first report without header", noHeader, COS_NOT_SUPPORTED },
		{ "total above the buffer", tooLong, COS_BUFFER_TOO_SMALL },
		{ "report shorter than its share", shortReport, COS_RECEIVE_DATA_INVALID },
		{ "total length cut off", lengthCut, COS_RECEIVE_DATA_INVALID },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Rig rig;
		BaseAPIEx_HIDKey adapter;
		ProtocalParam_HIDKey param;
		rig.sim.setHandler([](const Bytes &) { return Bytes(); });
		rig.sim.queueReport(c.report);
		Bytes buffer(1000);
		// length goes in as the buffer's capacity, which is what the tooLong total is measured
		// against.
		size_t length = buffer.size();
		EXPECT_EQ(adapter.read_report(rig.device.handle(), nullptr, &param, buffer.data(), &length),
			  c.expected);
	}
	/* A following report without the header. */
	Rig rig;
	BaseAPIEx_HIDKey adapter;
	ProtocalParam_HIDKey param;
	// The first report promises 0x50 = 80 bytes, so after its 57 a second report is needed. That
	// second report is all 0x33, with no header.
	Bytes first = { 'K', 'R', 'V', 'N', 0xC0, 0x00, 0x50 };
	first.resize(64, 0);
	rig.sim.queueReport(first);
	rig.sim.queueReport(Bytes(64, 0x33));
	Bytes buffer(1000);
	size_t length = buffer.size();
	EXPECT_EQ(adapter.read_report(rig.device.handle(), nullptr, &param, buffer.data(), &length),
		  COS_NOT_SUPPORTED);
}

TEST(HidKeyAdapter, TransportFailureIsConverted)
{
	Rig rig;
	BaseAPIEx_HIDKey adapter;
	ProtocalParam_HIDKey param;
	// The simulator's transport time-out on the next read comes back from sendCommand as
	// COS_DEV_TIMEOUT.
	rig.sim.failNextRead(DEVIO_TIMEOUT);
	CmdSet_BinStream reply;
	EXPECT_EQ(sendBin(adapter, rig, param, { 0x01 }, reply), COS_DEV_TIMEOUT);
}

/* Every report of an exchange, the extra one included, carries the same
 * time-out: the caller's, or the record's default when the caller has none. */
TEST(HidKeyAdapter, DefaultTimeOutFillsOnlyAMissingOne)
{
	Rig rig;
	BaseAPIEx_HIDKey adapter;
	ProtocalParam_HIDKey param;
	param.defaultTimeout = 3000;
	CmdSet_BinStream set, reply;
	const unsigned char one = 1;
	set.compose(&one, 1);
	reply.resetInData();
	ASSERT_EQ(adapter.sendCommand(rig.device.handle(), nullptr, nullptr, nullptr, &param, &set,
				      &reply),
		  0u);
	// A one-byte request makes three transfers: one written report, one reply report and the extra
	// read, each with 3000.
	EXPECT_EQ(rig.sim.timeouts(), (std::vector<uint64_t>{ 3000, 3000, 3000 }));

	Rig own;
	// memset leaves every other context field zero; only hasTimeout and timeout are set. The 700
	// then replaces the record's 3000 on all three transfers.
	_cosDeviceContext context;
	std::memset(&context, 0, sizeof(context));
	context.hasTimeout = 1;
	context.timeout = 700;
	ASSERT_EQ(adapter.sendCommand(own.device.handle(), &context, nullptr, nullptr, &param, &set,
				      &reply),
		  0u);
	EXPECT_EQ(own.sim.timeouts(), (std::vector<uint64_t>{ 700, 700, 700 }));
}

TEST(HidKeyAdapter, FailedExtraReadIsReported)
{
	Rig rig;
	BaseAPIEx_HIDKey adapter;
	ProtocalParam_HIDKey param;
	rig.sim.setHandler([](const Bytes &) { return Bytes{ 0x90, 0x00 }; });
	/* The reply is one report; the read after it fails. */
	rig.sim.setProbe([&rig] {
		if (rig.sim.reads() == 1)
			rig.sim.failNextRead(DEVIO_TIMEOUT);
	});
	CmdSet_BinStream reply;
	EXPECT_EQ(sendBin(adapter, rig, param, { 0x01 }, reply), COS_DEV_TIMEOUT);
	EXPECT_EQ(rig.sim.reads(), 2u);
}

TEST(HidKeyAdapter, ArgumentsAndPhases)
{
	Rig rig;
	BaseAPIEx_HIDKey adapter;
	ProtocalParam_HIDKey param;
	CmdSet_BinStream set;
	// Only the whole exchange through sendCommand is offered; separate output and input phases are
	// refused.
	EXPECT_EQ(adapter.sendOutput(rig.device.handle(), nullptr, nullptr, nullptr, &param, &set),
		  COS_NOT_SUPPORTED);
	EXPECT_EQ(adapter.sendInput(rig.device.handle(), nullptr, nullptr, nullptr, &param, &set),
		  COS_NOT_SUPPORTED);
	const unsigned char one = 1;
	EXPECT_EQ(adapter.write_report(rig.device.handle(), nullptr, nullptr, &one, 1), COS_ARGUMENTBAD);
	EXPECT_EQ(adapter.write_report(rig.device.handle(), nullptr, &param, nullptr, 1), COS_ARGUMENTBAD);
	// 0x10000 bytes is one more than a two-byte total length can hold.
	Bytes big(0x10000);
	EXPECT_EQ(adapter.write_report(rig.device.handle(), nullptr, &param, big.data(), big.size()),
		  COS_DATA_LEN_ERROR);
	EXPECT_EQ(adapter.read_report(rig.device.handle(), nullptr, &param, nullptr, nullptr),
		  COS_ARGUMENTBAD);
	ProtocalParam_HIDKey tiny;
	tiny.reportSize = 7;
	// Seven bytes is the size of the first report's header alone, leaving no room for data.
	EXPECT_EQ(adapter.write_report(rig.device.handle(), nullptr, &tiny, &one, 1), COS_ARGUMENTBAD);
	// None of the refused calls reaches the device.
	EXPECT_TRUE(rig.sim.writtenReports().empty());
}

TEST(HidKeyLock, NameFromDevicePath)
{
	struct Case {
		std::string path;
		std::string expected;
	};
	// The prefix is followed by the path from its second '&' on. With fewer than two '&', the
	// empty path included, the whole path is used.
	const Case cases[] = {
		{ "usb&1&2", "COSAPI_Lock_&2" },
		{ "a&b&c&d", "COSAPI_Lock_&c&d" },
		{ "0001:0002:00", "COSAPI_Lock_0001:0002:00" },
		{ "one&only", "COSAPI_Lock_one&only" },
		{ "", "COSAPI_Lock_" },
	};
	for (const Case &c : cases)
		EXPECT_EQ(BaseAPIEx_HIDKey::lockNameFor(
				  reinterpret_cast<const unsigned char *>(c.path.data()), c.path.size()),
			  c.expected);
	// The NUL ends the path, so only "a&b" is used, and it has just one '&'.
	const unsigned char withNul[] = { 'a', '&', 'b', 0, '&', 'c' };
	EXPECT_EQ(BaseAPIEx_HIDKey::lockNameFor(withNul, sizeof(withNul)), "COSAPI_Lock_a&b");
	// The part taken from the path is cut to 512 bytes.
	const std::string longPath(600, 'x');
	EXPECT_EQ(BaseAPIEx_HIDKey::lockNameFor(
			  reinterpret_cast<const unsigned char *>(longPath.data()), longPath.size()),
		  "COSAPI_Lock_" + std::string(512, 'x'));
}

TEST(HidKeyLock, SharedByAdaptersOfOneDevice)
{
	BaseAPIEx_HIDKey a, b;
	EXPECT_EQ(a.getLockHandle(), nullptr);
	const std::string path = "usb&7&dev";
	const auto *name = reinterpret_cast<const unsigned char *>(path.data());
	// Both adapters build the same lock name from one path.
	ASSERT_EQ(a.initCommunicateMutex(name, path.size()), 0u);
	ASSERT_EQ(b.initCommunicateMutex(name, path.size()), 0u);
	EXPECT_NE(a.getLockHandle(), nullptr);
	EXPECT_EQ(a.getLockHandle(), b.getLockHandle());
	void *mine = nullptr;
	// Opening the name directly gives the same handle the adapters hold, so the lock record is
	// shared by name.
	ASSERT_EQ(CommUtil_Mutex_Init("COSAPI_Lock_&dev", &mine), COMMUTIL_OK);
	EXPECT_EQ(mine, a.getLockHandle());
	CommUtil_Mutex_Destroy(mine);
	EXPECT_EQ(a.initCommunicateMutex(nullptr, 0), COS_ARGUMENTBAD);
}

/* Another thread cannot take the lock at any transfer of the exchange, and
 * can once the exchange is over. */
TEST(HidKeyLock, HeldFromWriteToLastRead)
{
	Rig rig;
	BaseAPIEx_HIDKey adapter;
	const std::string path = "usb&9&held";
	ASSERT_EQ(adapter.initCommunicateMutex(reinterpret_cast<const unsigned char *>(path.data()),
					       path.size()), 0u);
	// The lock handle is a CommMutexRecord, and the test probes its pthread mutex directly.
	auto *record = static_cast<CommMutexRecord *>(adapter.getLockHandle());
	// The try runs on a new thread, so the result does not depend on whether the mutex lets its
	// owner lock it again. A successful try is undone at once.
	auto tryFromOtherThread = [record] {
		int result = 0;
		std::thread t([&] {
			result = pthread_mutex_trylock(&record->mutex);
			if (result == 0)
				pthread_mutex_unlock(&record->mutex);
		});
		t.join();
		return result;
	};
	std::vector<int> seen;
	rig.sim.setProbe([&] { seen.push_back(tryFromOtherThread()); });
	ProtocalParam_HIDKey param;
	CmdSet_BinStream reply;
	ASSERT_EQ(sendBin(adapter, rig, param, counting(100), reply), 0u);
	rig.sim.setProbe(nullptr);
	// 100 bytes go out in two reports, the echo comes back in two, and one extra read follows.
	// That is five transfers, and each must find the lock taken (EBUSY).
	ASSERT_EQ(seen.size(), 2u + 2u + 1u);
	for (int result : seen)
		EXPECT_EQ(result, EBUSY);
	// Once sendCommand has returned, the lock is free.
	EXPECT_EQ(tryFromOtherThread(), 0);
}

} /* namespace */
