/* DevAPI_WBFFPLoader2 (block images) through the real WBF adapter and the
 * real dispatcher, on a simulated block boot loader. */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "COSAPI/DeviceAPI/DevAPI_WBFFPLoader2.h"
#include "LoaderTestSupport.h"

namespace {

using namespace loadertest;

/* Wire bytes of the loader's commands, by hand. */
const Bytes kBegin = hex("4B52564E C0 0006 00 32 00 00 0000");
// Tests DevAPI_WBFFPLoader2 through a real adapter on LoaderBench, which drives a simulated block
// boot loader over a fake clock. updateCOS sends a begin command, then the image in 4096-byte
// blocks, each followed by a two-byte sum, then an end command and a finish command. It reports
// progress to ProgressLog and stops at the first refused or broken exchange. Faults are placed by
// write index with faultAt, and the tests compare the recorded write transfers with the hand-built
// wire bytes. Further tests cover erasing with clearCOS, the serial (0x8) and feature-word (0x10)
// queries of getDeviceInfo, and raw commands through sendCommandEx and sendCommand.
const Bytes kEnd = hex("4B52564E C0 0006 00 32 02 00 0000");
// Begin, block header and end all carry 32 and differ only in the next byte (00, 01, 02); finish
// uses 33.
const Bytes kFinish = hex("4B52564E C0 0006 00 33 00 00 0000");
// The erase command is shorter: length 0004 and no trailing 0000.
const Bytes kErase = hex("4B52564E C0 0004 00 4F 00 00");
// The serial and feature commands differ only in their command byte, 30 and 31.
const Bytes kSerial = hex("4B52564E C0 0006 00 30 00 00 0000");
const Bytes kFeature = hex("4B52564E C0 0006 00 31 00 00 0000");
/* Tag, length 4 + 2 + 4,098 = 0x1008, header, Lc 0x1002. */
const Bytes kBlockHeader = hex("4B52564E C0 1008 00 32 01 00 1002");

/* 0, 1, ..., 255 repeated. */
Bytes counting(size_t length)
{
	// The uint8_t cast wraps i, so byte 256 is 0 again.
	Bytes b(length);
	for (size_t i = 0; i < length; ++i)
		b[i] = static_cast<uint8_t>(i);
	return b;
}

class BlockLoader : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// On a missing handle the simulator's status is printed in hex.
		ASSERT_NE(bench.handle(), nullptr) << std::hex << bench.device.status();
	}

	COSRet update(const Bytes &image, ProgressLog *log, int selector = 1)
	{
		// A callback is passed only when a log is given, and the log itself is the user pointer;
		// selector 1 is the one value accepted.
		return api.updateCOS(bench.handle(), &bench.context, image.data(), image.size(),
				     log ? &ProgressLog::callback : nullptr, static_cast<void *>(log),
				     selector);
	}

	std::vector<Bytes> written() const
	{
		// Keeps only transfers of mode 1, which the tests treat as writes; reads are left out.
		std::vector<Bytes> w;
		for (const auto &t : bench.sim.transfers())
			if (t.mode == 1)
				w.push_back(t.written);
		return w;
	}

	/* The catalogue gives block loaders a 1 ms pause after each write. */
	LoaderBench bench{ FpLoaderSim::Kind::Blocks, 1 };
	// Declared after bench, so the adapter it points to is already built.
	DevAPI_WBFFPLoader2 api{ &bench.adapter };
};

TEST_F(BlockLoader, EmptyImageSendsOnlyTheFrame)
{
	ProgressLog log;
	ASSERT_EQ(update({}, &log), COS_OK);
	// With no data, no block is sent and the 0 report before the first block never happens.
	EXPECT_EQ(written(), (std::vector<Bytes>{ kBegin, kEnd, kFinish }));
	EXPECT_EQ(log.reports, (std::vector<unsigned long>{ 100 }));
	EXPECT_EQ(bench.sim.state(), FpLoaderSim::State::Finished);

	ProgressLog nullImage;
	ASSERT_EQ(api.updateCOS(bench.handle(), &bench.context,
				static_cast<const unsigned char *>(nullptr), size_t(0),
				&ProgressLog::callback, static_cast<void *>(&nullImage), 1),
		  COS_OK);
	EXPECT_EQ(nullImage.reports, (std::vector<unsigned long>{ 100 }));
}

TEST_F(BlockLoader, OneWholeBlockHasNoFill)
{
	/* Sum of 0..255 sixteen times: 522,240 = 0xF800 modulo 65,536. */
	const Bytes image = counting(4096);
	ProgressLog log;
	ASSERT_EQ(update(image, &log), COS_OK);
	const auto w = written();
	ASSERT_EQ(w.size(), 4u);
	EXPECT_EQ(w[0], kBegin);
	// Block write: header, 4096 data bytes, then the sum high byte first.
	EXPECT_EQ(w[1], cat(cat(kBlockHeader, image), hex("F800")));
	EXPECT_EQ(w[2], kEnd);
	EXPECT_EQ(w[3], kFinish);
	// Progress is reported before each block as floor(done * 100 / size), and 100 once at the end.
	EXPECT_EQ(log.reports, (std::vector<unsigned long>{ 0, 100 }));
	EXPECT_EQ(bench.sim.image(), image);
}

TEST_F(BlockLoader, LastBlockIsFilledAndSummedWithTheFill)
{
	/* 4,097 bytes: the second block is 5A and 4,095 bytes FF, sum
	 * 90 + 4,095 * 255 = 1,044,315 = 0xEF5B modulo 65,536. */
	Bytes image = counting(4096);
	image.push_back(0x5A);
	ProgressLog log;
	ASSERT_EQ(update(image, &log), COS_OK);
	const auto w = written();
	ASSERT_EQ(w.size(), 5u);
	Bytes filled{ 0x5A };
	filled.insert(filled.end(), 4095, 0xFF);
	EXPECT_EQ(w[1], cat(cat(kBlockHeader, counting(4096)), hex("F800")));
	EXPECT_EQ(w[2], cat(cat(kBlockHeader, filled), hex("EF5B")));
	// The simulator computes the same sums, so the fill bytes count toward the last block's sum.
	EXPECT_EQ(bench.sim.blockSums(), (std::vector<uint16_t>{ 0xF800, 0xEF5B }));
	/* 4,096 / 4,097 = 99.98 %. */
	EXPECT_EQ(log.reports, (std::vector<unsigned long>{ 0, 99, 100 }));
}

TEST_F(BlockLoader, TenThousandBytes)
{
	// A fixed seed keeps the image the same on every run.
	std::mt19937 rng(10000);
	Bytes image(10000);
	for (auto &b : image)
		b = static_cast<uint8_t>(rng());
	ProgressLog log;
	ASSERT_EQ(update(image, &log), COS_OK);
	// Three blocks: 0 before the first; 4096 * 100 / 10000 = 40.96, reported as 40; 8192 * 100 /
	// 10000 = 81.92, reported as 81; then 100.
	EXPECT_EQ(log.reports, (std::vector<unsigned long>{ 0, 40, 81, 100 }));
	Bytes expected = image;
	// The loader holds three whole blocks, with the 2288 fill bytes equal to FF.
	expected.resize(3 * 4096, 0xFF);
	EXPECT_EQ(bench.sim.image(), expected);
	EXPECT_EQ(bench.sim.state(), FpLoaderSim::State::Finished);
	EXPECT_TRUE(bench.sim.protocolErrors().empty());
	// Begin, three blocks, end and finish.
	EXPECT_EQ(written().size(), 6u);
}

TEST_F(BlockLoader, WritePausesGoThroughTheClock)
{
	ASSERT_EQ(update(counting(5000), nullptr), COS_OK);
	/* Five exchanges; each write (and each good read) pauses 1 ms, on the
	 * fake clock only. */
	const auto sleeps = bench.clock.sleeps();
	// 5000 bytes make two blocks; with begin, end and finish that is five exchanges, and each
	// write and read sleeps 1000 µs, giving ten sleeps.
	EXPECT_EQ(sleeps, std::vector<uint64_t>(10, 1000));
	const auto transfers = bench.sim.transfers();
	ASSERT_EQ(transfers.size(), 10u);
	// Consecutive transfers are 1 ms apart on the fake clock.
	EXPECT_EQ(transfers[1].atMs - transfers[0].atMs, 1u);
}

TEST_F(BlockLoader, DeviceRefusalStopsWithItsCode)
{
	struct Case {
		const char *name;
		size_t write;      /* 0 begin, 1..3 blocks, 4 end, 5 finish */
		uint16_t statusWord;
		COSRet expected;
		std::vector<unsigned long> reports;
	};
	// The reports show that progress is given before each block: a refused begin leaves none, and
	// a refused second block leaves 0 and 40. The end and finish refusals never reach the 100
	// report.
	const Case cases[] = {
		{ "begin", 0, 0x6985, COS_DEV_STATE_INVALID, {} },
		{ "second block", 2, 0x6581, COS_DEV_STORAGE_ERROR, { 0, 40 } },
		{ "sum refused", 3, 0x6A80, COS_IN_DATA_INVALID, { 0, 40, 81 } },
		{ "end", 4, 0x6700, COS_DATA_LEN_ERROR, { 0, 40, 81 } },
		{ "finish", 5, 0x6F00, COS_DEV_BUSY, { 0, 40, 81 } },
		{ "unknown word", 5, 0x1234, COS_UNKOWN, { 0, 40, 81 } },
	};
	const Bytes image = counting(10000);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		LoaderBench b(FpLoaderSim::Kind::Blocks, 1);
		DevAPI_WBFFPLoader2 loader(&b.adapter);
		b.sim.faultAt(c.write, LoaderFault::withStatus(c.statusWord));
		ProgressLog log;
		EXPECT_EQ(loader.updateCOS(b.handle(), &b.context, image.data(), image.size(),
					   &ProgressLog::callback, static_cast<void *>(&log), 1),
			  c.expected);
		EXPECT_EQ(log.reports, c.reports);
		/* Nothing after the refused command. */
		EXPECT_EQ(b.writes(), c.write + 1);
		EXPECT_NE(b.sim.state(), FpLoaderSim::State::Finished);
	}
}

TEST_F(BlockLoader, BrokenRepliesStopCleanly)
{
	struct Case {
		const char *name;
		std::vector<LoaderFault> faults; /* from the first block's write on */
		COSRet expected;
		size_t writes;
	};
	// Four drops in a row; the first block is written four times before the call gives up.
	const std::vector<LoaderFault> dropped(4, LoaderFault::drop());
	// Every case stops on the first block, after the 0 report. Only the dropped case writes again,
	// giving begin plus four attempts, five writes in all.
	const Case cases[] = {
		{ "silence", { LoaderFault::silence() }, COS_DEV_TIMEOUT, 2 },
		{ "dropped four times", dropped, COS_COMMUNICATE_FAIL, 5 },
		{ "status word cut", { LoaderFault::rawReply(hex("4B52564E C0 0001 90")) },
		  COS_RECEIVE_DATA_INVALID, 2 },
		{ "length beyond the reply", { LoaderFault::rawReply(hex("4B52564E C0 0004 9000")) },
		  COS_RECEIVE_DATA_INVALID, 2 },
		{ "wrong tag", { LoaderFault::rawReply(hex("4B52564E C1 0002 9000")) },
		  COS_RECEIVE_DATA_INVALID, 2 },
		{ "cut short", { LoaderFault::cut(8) }, COS_RECEIVE_DATA_INVALID, 2 },
		{ "write fails", { LoaderFault::failWrite(DEVIO_TIMEOUT) }, COS_DEV_TIMEOUT, 2 },
	};
	const Bytes image = counting(9000);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		LoaderBench b(FpLoaderSim::Kind::Blocks, 1);
		DevAPI_WBFFPLoader2 loader(&b.adapter);
		for (size_t i = 0; i < c.faults.size(); ++i)
			b.sim.faultAt(1 + i, c.faults[i]);
		ProgressLog log;
		EXPECT_EQ(loader.updateCOS(b.handle(), &b.context, image.data(), image.size(),
					   &ProgressLog::callback, static_cast<void *>(&log), 1),
			  c.expected);
		EXPECT_EQ(b.writes(), c.writes);
		EXPECT_EQ(log.reports, (std::vector<unsigned long>{ 0 }));
		if (std::string(c.name) == "write fails") {
			// A failed write is the last transfer, so no read follows it.
			EXPECT_EQ(b.sim.transfers().back().mode, 1u);
		}
	}
}

TEST_F(BlockLoader, SelectorAndMissingPieces)
{
	const Bytes image = counting(100);
	// Selectors other than 1 are refused before any progress call.
	for (int selector : { 0, 2, 3 }) {
		ProgressLog log;
		EXPECT_EQ(update(image, &log, selector), COS_ARGUMENTBAD) << selector;
		EXPECT_EQ(log.calls, 0);
	}
	EXPECT_EQ(api.updateCOS(bench.handle(), &bench.context,
				static_cast<const unsigned char *>(nullptr), size_t(100), kNoCallback,
				kNoUser, 1),
		  COS_ARGUMENTBAD);
	// A null adapter is refused before the device is used.
	EXPECT_EQ(DevAPI_WBFFPLoader2(nullptr).updateCOS(bench.handle(), &bench.context,
							 image.data(), image.size(), kNoCallback,
							 kNoUser, 1),
		  COS_BASEAPI_INVALID);
	// A null second constructor argument gives COS_RECVPARSER_INVALID for updates.
	EXPECT_EQ(DevAPI_WBFFPLoader2(&bench.adapter, nullptr)
			  .updateCOS(bench.handle(), &bench.context, image.data(), image.size(),
				     kNoCallback, kNoUser, 1),
		  COS_RECVPARSER_INVALID);
	// None of the refused calls reached the device.
	EXPECT_TRUE(bench.sim.transfers().empty());
}

TEST_F(BlockLoader, EraseFirmware)
{
	ASSERT_EQ(api.clearCOS(bench.handle(), &bench.context), COS_OK);
	EXPECT_EQ(written(), (std::vector<Bytes>{ kErase }));
	EXPECT_TRUE(bench.sim.erased());

	// Index 1 is the second erase write, the first one having been sent above.
	bench.sim.faultAt(1, LoaderFault::withStatus(0x6581));
	EXPECT_EQ(api.clearCOS(bench.handle(), &bench.context), COS_DEV_STORAGE_ERROR);

	/* The erase does not look for the status parser. */
	DevAPI_WBFFPLoader2 noParser(&bench.adapter, nullptr);
	EXPECT_EQ(noParser.clearCOS(bench.handle(), &bench.context), COS_OK);
	EXPECT_EQ(DevAPI_WBFFPLoader2(nullptr).clearCOS(bench.handle(), &bench.context),
		  COS_BASEAPI_INVALID);
	// First erase, the refused erase and the no-parser erase make three writes; the null-adapter
	// call sends none.
	EXPECT_EQ(bench.writes(), 3u);
}

TEST_F(BlockLoader, SupportedInformation)
{
	uint32_t mask = 0;
	EXPECT_EQ(api.getSupportedDevInfo(nullptr), COS_ARGUMENTBAD);
	ASSERT_EQ(api.getSupportedDevInfo(&mask), COS_OK);
	// Serial number and feature word only.
	EXPECT_EQ(mask, 0x18u);

	_COSAPI_DevInfo info{};
	// Flag 0 succeeds without an exchange; any unsupported bit, even mixed with supported ones,
	// refuses the whole call.
	EXPECT_EQ(api.getDeviceInfo(bench.handle(), &bench.context, 0, &info), COS_OK);
	for (uint32_t bits : { 0x2u, 0x800u, 0x8000u, 0x18u | 0x800u })
		EXPECT_EQ(api.getDeviceInfo(bench.handle(), &bench.context, bits, &info),
			  COS_NOT_SUPPORTED)
			<< bits;
	EXPECT_EQ(api.getDeviceInfo(bench.handle(), &bench.context, 0x8, nullptr), COS_ARGUMENTBAD);
	EXPECT_EQ(DevAPI_WBFFPLoader2(nullptr).getDeviceInfo(nullptr, nullptr, 0x8, &info),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(DevAPI_WBFFPLoader2(&bench.adapter, nullptr).getDeviceInfo(nullptr, nullptr, 0x8,
									      &info),
		  COS_RECVPARSER_INVALID);
	EXPECT_TRUE(bench.sim.transfers().empty());
}

TEST_F(BlockLoader, SerialNumberAndFeatureWord)
{
	bench.sim.setSerialNumber(textBytes("ABCDEFGHIJKLMNOPQRST")); /* 20 bytes */
	// The first four bytes give the word low byte first, so 78 56 34 12 reads as 0x12345678 and
	// the fifth byte is ignored.
	bench.sim.setFeatureBytes(hex("78563412 FF"));
	_COSAPI_DevInfo info;
	std::memset(&info, 0xAA, sizeof(info));
	ASSERT_EQ(api.getDeviceInfo(bench.handle(), &bench.context, 0x18, &info), COS_OK);
	// Serial first, then feature.
	EXPECT_EQ(written(), (std::vector<Bytes>{ kSerial, kFeature }));
	Bytes serial(info.pbSerialNumber, info.pbSerialNumber + 32);
	Bytes expected = textBytes("ABCDEFGHI");
	expected.resize(32, 0x00);
	// Only the first nine serial bytes are copied, and the rest of the 32 are zeroed.
	EXPECT_EQ(serial, expected);
	EXPECT_EQ(info.featureWord, 0x12345678u);
	/* Nothing else is touched. */
	EXPECT_EQ(info.cosType, 0xAA);
	EXPECT_EQ(info.recordCapacity, 0xAAAAAAAAu);
}

TEST_F(BlockLoader, ShortInformationReplies)
{
	struct Case {
		const char *name;
		Bytes serial;
		Bytes feature;
		COSRet expected;
		size_t writes;
		bool serialWritten;
	};
	// The serial is asked for first: an 8-byte serial stops the call after one write and leaves
	// the record untouched. A short feature reply comes after the serial has already been stored.
	const Case cases[] = {
		{ "serial of 8 bytes", hex("0102030405060708"), hex("01020304"),
		  COS_RECEIVE_DATA_INVALID, 1, false },
		{ "serial of 9 bytes", hex("010203040506070809"), hex("01020304"), COS_OK, 2, true },
		{ "feature of 3 bytes", hex("010203040506070809"), hex("010203"),
		  COS_RECEIVE_DATA_INVALID, 2, true },
		{ "feature empty", hex("010203040506070809"), {}, COS_RECEIVE_DATA_INVALID, 2, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		LoaderBench b(FpLoaderSim::Kind::Blocks, 1);
		DevAPI_WBFFPLoader2 loader(&b.adapter);
		b.sim.setSerialNumber(c.serial);
		b.sim.setFeatureBytes(c.feature);
		_COSAPI_DevInfo info;
		std::memset(&info, 0xAA, sizeof(info));
		EXPECT_EQ(loader.getDeviceInfo(b.handle(), &b.context, 0x18, &info), c.expected);
		EXPECT_EQ(b.writes(), c.writes);
		/* A field already filled stays filled. */
		EXPECT_EQ(info.pbSerialNumber[0], c.serialWritten ? 0x01 : 0xAA);
		EXPECT_EQ(info.pbSerialNumber[31], c.serialWritten ? 0x00 : 0xAA);
		if (c.expected != COS_OK) {
			EXPECT_EQ(info.featureWord, 0xAAAAAAAAu);
		}
	}

	/* A refused serial-number command ends the call with its code. */
	bench.sim.faultAt(0, LoaderFault::withStatus(0x6A81));
	_COSAPI_DevInfo info{};
	EXPECT_EQ(api.getDeviceInfo(bench.handle(), &bench.context, 0x18, &info), COS_NOT_SUPPORTED);
	EXPECT_EQ(bench.writes(), 1u);
}

TEST_F(BlockLoader, RawCommands)
{
	/* sendCommandEx of any type sends raw bytes behind the tag. */
	const Bytes apdu = hex("00 30 00 00 0000");
	Bytes out(64);
	// Types 1, 2 and 99 behave alike. The reply keeps its status word, 12 text bytes plus 90 00.
	for (int type : { COSAPI_CMDSET_BINARY, COSAPI_CMDSET_APDU, 99 }) {
		size_t length = out.size();
		ASSERT_EQ(api.sendCommandEx(bench.handle(), &bench.context, type, apdu.data(),
					    apdu.size(), out.data(), &length),
			  COS_OK)
			<< type;
		EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(length)),
			  cat(textBytes("KV0123456789"), hex("9000")));
	}
	// The APDU bytes equal the serial command's payload, so each wire write is exactly kSerial.
	EXPECT_EQ(written(), std::vector<Bytes>(3, kSerial));

	/* No status mapping: a refusing status word is reply data. */
	bench.sim.faultAt(3, LoaderFault::withStatus(0x6D00));
	size_t length = 0;
	ASSERT_EQ(api.sendCommandEx(bench.handle(), &bench.context, COSAPI_CMDSET_RAW, apdu.data(),
				    apdu.size(), static_cast<unsigned char *>(nullptr), &length),
		  COS_OK);
	// Null output with length 0 returns the size: just the 2-byte status word.
	EXPECT_EQ(length, 2u);

	/* sendCommand takes a module frame; the loader's answer is a frame too. */
	const Bytes frameReply = FpSimCodec::tagged(FpSimCodec::frame({ 0xFC }, 0x00));
	bench.sim.faultAt(4, LoaderFault::rawReply(frameReply));
	const Bytes frame = hex("EF01FFFF 00 00 0001 B1");
	// Exactly room for the 9-byte reply frame.
	length = 9;
	ASSERT_EQ(api.sendCommand(bench.handle(), &bench.context, frame.data(), frame.size(),
				  out.data(), &length),
		  COS_OK);
	EXPECT_EQ(Bytes(out.begin(), out.begin() + 9), hex("EF01FFFF 00 00 0001 FC"));
	// Length 000B covers the 9 frame bytes and the 2 bytes appended after them.
	EXPECT_EQ(written().back(), hex("4B52564E C0 000B EF01FFFF 00 00 0001 B1 A402"));

	/* Too small leaves the length; a transport failure is returned. */
	length = 1;
	// This call still reaches the device as write 5; only copying the reply fails.
	EXPECT_EQ(api.sendCommandEx(bench.handle(), &bench.context, 1, apdu.data(), apdu.size(),
				    out.data(), &length),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 1u);
	// Index 6 is the write right after the too-small call.
	bench.sim.faultAt(6, LoaderFault::silence());
	EXPECT_EQ(api.sendCommandEx(bench.handle(), &bench.context, 1, apdu.data(), apdu.size(),
				    out.data(), &length),
		  COS_DEV_TIMEOUT);

	// None of the refused calls below may transfer anything.
	const size_t before = bench.sim.transfers().size();
	EXPECT_EQ(api.sendCommandEx(bench.handle(), &bench.context, 2,
				    static_cast<const unsigned char *>(nullptr), size_t(1), out.data(),
				    &length),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(api.sendCommand(bench.handle(), &bench.context, frame.data(), frame.size(),
				  out.data(), static_cast<size_t *>(nullptr)),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(DevAPI_WBFFPLoader2(nullptr).sendCommandEx(bench.handle(), &bench.context, 2,
							     apdu.data(), apdu.size(), out.data(),
							     &length),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(bench.sim.transfers().size(), before);
}

/* Random replies to the information commands: never a read outside them;
 * success only when a whole reply with status 9000 and enough data came. */
TEST_F(BlockLoader, RandomInformationRepliesFuzz)
{
	// A fixed seed makes each failing iteration reproducible.
	std::mt19937 rng(0x5E41);
	for (int iteration = 0; iteration < 300; ++iteration) {
		// No write pause, to keep 300 runs fast.
		LoaderBench b(FpLoaderSim::Kind::Blocks, 0);
		DevAPI_WBFFPLoader2 loader(&b.adapter);
		Bytes data(rng() % 14);
		for (auto &x : data)
			x = static_cast<uint8_t>(rng());
		// Two out of three replies carry 9000; the rest carry a random status word.
		const uint16_t sw = rng() % 3 ? 0x9000 : static_cast<uint16_t>(rng());
		Bytes payload = data;
		payload.push_back(static_cast<uint8_t>(sw >> 8));
		payload.push_back(static_cast<uint8_t>(sw));
		Bytes wire = FpSimCodec::tagged(payload);
		const bool whole = rng() % 4 != 0;
		// A cut reply is always shorter than the whole one, anywhere from 0 bytes to one byte
		// short.
		if (!whole)
			wire.resize(rng() % wire.size());
		const uint32_t flag = rng() % 2 ? 0x8 : 0x10;
		b.sim.faultAt(0, LoaderFault::rawReply(wire));

		_COSAPI_DevInfo info{};
		const COSRet ret = loader.getDeviceInfo(b.handle(), &b.context, flag, &info);
		// The serial needs 9 data bytes and the feature word needs 4.
		const size_t need = flag == 0x8 ? 9 : 4;
		const bool success = whole && sw == 0x9000 && data.size() >= need;
		ASSERT_EQ(ret == COS_OK, success) << "iteration " << iteration;
		if (!whole) {
			ASSERT_EQ(ret, COS_RECEIVE_DATA_INVALID) << "iteration " << iteration;
		}
		if (success && flag == 0x10) {
			// The word is built low byte first, matching how the API reads it.
			const uint32_t word = data[0] | data[1] << 8 | data[2] << 16 |
					      static_cast<uint32_t>(data[3]) << 24;
			ASSERT_EQ(info.featureWord, word);
		}
	}
}

} /* namespace */
