/* DevAPI_WBFFPLoader (text images) through the real WBF adapter and the
 * real dispatcher, on a simulated text boot loader. */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "COSAPI/DeviceAPI/DevAPI_WBFFPLoader.h"
#include "LoaderTestSupport.h"

namespace {

using namespace loadertest;

// Each test gets its own bench built for the text-lines simulator with a write pause of zero, a
// loader bound to that bench's adapter, and a buffer that keeps the last text image alive during a
// call.
class TextLoader : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// If the simulated device did not open, the test stops here and prints the device status
		// in hex, so no later step runs against a null handle.
		ASSERT_NE(bench.handle(), nullptr) << std::hex << bench.device.status();
	}

	COSRet update(const std::string &text, ProgressLog *log, int selector = 1)
	{
		// The bytes are kept in the member rather than in a local, so the pointer handed to
		// updateCOS stays valid for the whole call.
		image = textBytes(text);
		return update(image.data(), image.size(), log, selector);
	}

	COSRet update(const unsigned char *data, size_t length, ProgressLog *log, int selector = 1)
	{
		// A null log becomes a null callback with a null user pointer, so one helper covers both
		// the reporting path and the silent path; selector defaults to 1, the only value accepted
		// (see SelectorMustBeOne).
		return api.updateCOS(bench.handle(), &bench.context, data, length,
				     log ? &ProgressLog::callback : nullptr, static_cast<void *>(log),
				     selector);
	}

	/* The transport of a text loader does not pause. */
	LoaderBench bench{ FpLoaderSim::Kind::TextLines, 0 };
	// Members are constructed in declaration order, so bench exists before api takes the address
	// of its adapter.
	DevAPI_WBFFPLoader api{ &bench.adapter };
	Bytes image;
};

/* Module frames as lines: the loader gets each line's bytes unchanged
 * behind the transport's tag, and the image ends at the empty line. */
TEST_F(TextLoader, FramesAsLinesEndAtTheEmptyLine)
{
	const Bytes first = FpSimCodec::frame({ 0x01 }, 0x00);             /* 11 bytes */
	const Bytes second = FpSimCodec::frame({ 0x02, 0x03, 0x04 }, 0x00); /* 13 bytes */
	/* 23 + 28 + 1 + 2 = 54 characters; lines start at 0, 23 and 51. */
	const std::string text = digits(first) + "\n" + digits(second, false) + "\r\n\nZZ";
	// The size check pins the denominator used by the progress figures below; the empty line that
	// starts at 51 ends the image, so "ZZ" is never read as a line.
	ASSERT_EQ(text.size(), 54u);

	ProgressLog log;
	ASSERT_EQ(update(text, &log), COS_OK);
	EXPECT_EQ(bench.sim.lines(), (std::vector<Bytes>{ first, second }));
	const auto transfers = bench.sim.transfers();
	// Each line costs one write and one read, so two lines give four transfers; index 1 is the
	// read for the first line (mode 2), and index 2 is the write of the second.
	ASSERT_EQ(transfers.size(), 4u);
	// The write is the tag 4B52564E C0, a two-byte length equal to the frame size (000B = 11),
	// then the frame bytes exactly as decoded from the line.
	EXPECT_EQ(transfers[0].written, cat(hex("4B52564E C0 000B"), first));
	EXPECT_EQ(Bytes(first.begin(), first.begin() + 9), hex("EF01FFFF 00 00 0001 01"));
	EXPECT_EQ(transfers[1].mode, 2u);
	EXPECT_EQ(transfers[2].written, cat(hex("4B52564E C0 000D"), second));
	/* 23 / 54 = 42.6 %, 51 / 54 = 94.4 %. */
	EXPECT_EQ(log.reports, (std::vector<unsigned long>{ 0, 42, 94, 100 }));
	EXPECT_TRUE(bench.sim.protocolErrors().empty());
	// The text transport was built with a zero pause, so the fake clock records no sleep.
	EXPECT_TRUE(bench.clock.sleeps().empty());
}

TEST_F(TextLoader, OneLineWithoutFinalLineFeedAfterIt)
{
	ProgressLog log;
	// "A1B2\r\n" is 6 of 10 bytes, giving 60; "C3D4" has no line feed after it, so it ends the
	// image without being sent and without an error.
	ASSERT_EQ(update("A1B2\r\nC3D4", &log), COS_OK);
	EXPECT_EQ(bench.payloads(), (std::vector<Bytes>{ hex("A1B2") }));
	ASSERT_FALSE(bench.sim.transfers().empty());
	EXPECT_EQ(bench.sim.transfers()[0].written, hex("4B52564E C0 0002 A1B2"));
	EXPECT_EQ(log.reports, (std::vector<unsigned long>{ 0, 60, 100 }));
}

TEST_F(TextLoader, LeadingLineFeedSendsNothing)
{
	ProgressLog log;
	// The image's first byte is a line feed, so the very first line is empty and ends the image;
	// only the opening 0 and the closing 100 are reported.
	ASSERT_EQ(update("\nA1B2\n", &log), COS_OK);
	EXPECT_EQ(bench.writes(), 0u);
	EXPECT_EQ(log.reports, (std::vector<unsigned long>{ 0, 100 }));

	/* An empty image, null or not, reports the same. */
	ProgressLog empty;
	ASSERT_EQ(update(nullptr, 0, &empty), COS_OK);
	EXPECT_EQ(empty.reports, (std::vector<unsigned long>{ 0, 100 }));
	EXPECT_EQ(bench.writes(), 0u);
}

TEST_F(TextLoader, ImageEndingWithItsLastLineFeed)
{
	/* The report before the search for a next line is 100 already, and the
	 * end adds the closing 100. */
	ProgressLog log;
	// Both lines are 5 of 10 bytes: 50 is reported after the first, and after the second the
	// consumed count equals the length, giving 100 before the end is found.
	ASSERT_EQ(update("0102\n0304\n", &log), COS_OK);
	EXPECT_EQ(log.reports, (std::vector<unsigned long>{ 0, 50, 100, 100 }));
	EXPECT_EQ(bench.writes(), 2u);
}

TEST_F(TextLoader, ProgressTruncatesTheQuotient)
{
	/* Lines end after 29 and 50 of 100 bytes: 0.29 * 100 is just below 29. */
	std::string text = std::string(28, '1') + "\n" + std::string(20, '2') + "\n\n";
	// The 'x' padding makes the total exactly 100 and lies after the empty line, so it is never
	// parsed; 29 of 100 is then reported as 28 because of the truncation.
	text.append(100 - text.size(), 'x');
	ProgressLog log;
	ASSERT_EQ(update(text, &log), COS_OK);
	EXPECT_EQ(log.reports, (std::vector<unsigned long>{ 0, 28, 50, 100 }));
	EXPECT_EQ(bench.writes(), 2u);
}

TEST_F(TextLoader, NullCallbackAndUserPointer)
{
	// With no log, the callback and the user pointer are both null; the single line is still
	// written.
	ASSERT_EQ(update("0102\n", nullptr), COS_OK);
	EXPECT_EQ(bench.writes(), 1u);
}

TEST_F(TextLoader, MalformedLineStopsBeforeItIsSent)
{
	struct Case {
		const char *name;
		std::string badLine;
		COSRet expected;
		unsigned long progress; /* 5 bytes of the image consumed */
	};
	// Each total is 11 bytes plus the bad line. The report for the bad line is made before it is
	// decoded, so the log stops at that figure with no 100, and the third line is never sent.
	const Case cases[] = {
		{ "odd digits", "ABC", COS_ARGUMENTBAD, 35 },              /* 5 / 14 */
		{ "no digit", "A1G2", COS_ARGUMENTBAD, 33 },               /* 5 / 15 */
		{ "carriage return only", "\r", COS_ARGUMENTBAD, 41 },     /* 5 / 12 */
		{ "too long", std::string(2050, 'F'), COS_DATA_LEN_ERROR, 0 }, /* 5 / 2,061 */
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// A fresh bench per case keeps one case's payloads and reports out of the next case.
		LoaderBench b(FpLoaderSim::Kind::TextLines, 0);
		DevAPI_WBFFPLoader loader(&b.adapter);
		const Bytes text = textBytes("0102\n" + c.badLine + "\n0304\n");
		ProgressLog log;
		EXPECT_EQ(loader.updateCOS(b.handle(), &b.context, text.data(), text.size(),
					   &ProgressLog::callback, static_cast<void *>(&log), 1),
			  c.expected);
		// Only the first line reaches the device, because the bad line is refused while it is
		// decoded, before any write for it.
		EXPECT_EQ(b.payloads(), (std::vector<Bytes>{ hex("0102") }));
		EXPECT_EQ(log.reports, (std::vector<unsigned long>{ 0, c.progress }));
	}
}

TEST_F(TextLoader, LongestLineIsSentWhole)
{
	ProgressLog log;
	// 2,048 digits is the longest accepted line; the CR LF after it is stripped and does not count
	// against the limit.
	ASSERT_EQ(update(std::string(2048, '5') + "\r\n", &log), COS_OK);
	ASSERT_EQ(bench.sim.lines().size(), 1u);
	EXPECT_EQ(bench.sim.lines()[0], Bytes(1024, 0x55));
	// Seven header bytes (four tag bytes, C0 and two length bytes) precede the 1,024 decoded
	// bytes.
	EXPECT_EQ(bench.sim.transfers()[0].written.size(), 7u + 1024u);
}

TEST_F(TextLoader, DeviceStatusStopsTheDownload)
{
	/* The loader checks the CRC of a frame line and answers FF. */
	Bytes spoiled = FpSimCodec::frame({ 0x07 }, 0x00);
	// Flipping one bit of the last CRC byte leaves the line well-formed hex, so it passes the text
	// reader and only the simulated loader's CRC check refuses it.
	spoiled.back() ^= 0x01;
	const std::string text = "0102\n" + digits(spoiled) + "\n0304\n";
	ProgressLog log;
	EXPECT_EQ(update(text, &log), COS_COMMAND_CRC_ERROR);
	// The first line and the spoiled line are written; the failing status stops the download
	// before the third line.
	EXPECT_EQ(bench.writes(), 2u);
	/* 5 of 33 bytes before the spoiled line; no 100. */
	EXPECT_EQ(log.reports, (std::vector<unsigned long>{ 0, 15 }));

	/* Every status the module maps to a failure is returned as mapped. */
	struct Case {
		uint8_t status;
		COSRet expected;
	};
	const Case cases[] = {
		{ 0xFC, COS_COMMAND_INVALID }, { 0xF2, COS_DEV_FP_COMMON_ERROR },
		{ 0xE9, COS_DEV_STORAGE_ERROR }, { 0x42, COS_UNKOWN },
	};
	for (const Case &c : cases) {
		LoaderBench b(FpLoaderSim::Kind::TextLines, 0);
		DevAPI_WBFFPLoader loader(&b.adapter);
		// Fault index 1 hits the reply to the second line; the 9-byte image then gives reports of
		// 0 and 3 / 9 = 33 and never reaches the third line.
		b.sim.faultAt(1, LoaderFault::withStatus(c.status));
		const Bytes t = textBytes("01\n02\n03\n");
		ProgressLog l;
		EXPECT_EQ(loader.updateCOS(b.handle(), &b.context, t.data(), t.size(),
					   &ProgressLog::callback, static_cast<void *>(&l), 1),
			  c.expected)
			<< std::hex << int(c.status);
		EXPECT_EQ(b.writes(), 2u);
		EXPECT_EQ(l.reports, (std::vector<unsigned long>{ 0, 33 }));
	}

	/* The statuses a module also uses for success go on. */
	LoaderBench b(FpLoaderSim::Kind::TextLines, 0);
	DevAPI_WBFFPLoader loader(&b.adapter);
	// 0xD1 on the first reply and 0xF1 with an extra data byte on the second are both taken as
	// success, so all three lines are written.
	b.sim.faultAt(0, LoaderFault::withStatus(0xD1));
	b.sim.faultAt(1, LoaderFault::withStatus(0xF1, { 0x99 }));
	const Bytes t = textBytes("01\n02\n03\n");
	EXPECT_EQ(loader.updateCOS(b.handle(), &b.context, t.data(), t.size(), kNoCallback,
				   kNoUser, 1),
		  COS_OK);
	EXPECT_EQ(b.writes(), 3u);
}

TEST_F(TextLoader, BrokenRepliesStopCleanly)
{
	struct Case {
		const char *name;
		std::vector<LoaderFault> faults; /* from the second line's write on */
		COSRet expected;
		size_t writes;
	};
	// A tagged reply of 8 payload bytes stops just before the status byte.
	const Bytes eightBytes = FpSimCodec::tagged(hex("EF01FFFF 00 00 0001"));
	const std::vector<LoaderFault> dropped(4, LoaderFault::drop());
	// Faults are counted per exchange from index 1. A dropped reply makes the loader send the same
	// line again, so one drop costs one extra write (4 in all), and four drops give 1 + 4 = 5
	// writes before the loader stops with COS_COMMUNICATE_FAIL.
	const Case cases[] = {
		{ "silence", { LoaderFault::silence() }, COS_DEV_TIMEOUT, 2 },
		{ "dropped four times", dropped, COS_COMMUNICATE_FAIL, 5 },
		{ "dropped once, resent", { LoaderFault::drop() }, COS_OK, 4 },
		{ "no status byte", { LoaderFault::rawReply(eightBytes) },
		  COS_RECEIVE_DATA_INVALID, 2 },
		{ "no tag", { LoaderFault::rawReply(hex("EF01FFFF 00 00 0001 00 0000")) },
		  COS_RECEIVE_DATA_INVALID, 2 },
		{ "cut short", { LoaderFault::cut(10) }, COS_RECEIVE_DATA_INVALID, 2 },
		{ "empty reply", { LoaderFault::rawReply({}) }, COS_RECEIVE_DATA_INVALID, 2 },
		{ "write fails", { LoaderFault::failWrite(DEVIO_COMMUNICATE_FAIL) },
		  COS_COMMUNICATE_FAIL, 2 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		LoaderBench b(FpLoaderSim::Kind::TextLines, 0);
		DevAPI_WBFFPLoader loader(&b.adapter);
		for (size_t i = 0; i < c.faults.size(); ++i)
			b.sim.faultAt(1 + i, c.faults[i]);
		const Bytes t = textBytes("01\n02\n03\n");
		ProgressLog log;
		EXPECT_EQ(loader.updateCOS(b.handle(), &b.context, t.data(), t.size(),
					   &ProgressLog::callback, static_cast<void *>(&log), 1),
			  c.expected);
		EXPECT_EQ(b.writes(), c.writes);
		// The retried run only needs to end with 100; its earlier reports are not pinned here.
		if (c.expected == COS_OK) {
			EXPECT_EQ(log.reports.back(), 100u);
			continue;
		}
		/* Nothing after the failure: no third line, no 100. */
		EXPECT_EQ(log.reports, (std::vector<unsigned long>{ 0, 33 }));
		const auto transfers = b.sim.transfers();
		if (std::string(c.name) == "write fails") {
			/* A failed write is not followed by a read. */
			EXPECT_EQ(transfers.back().mode, 1u);
			EXPECT_EQ(transfers.back().result, DEVIO_COMMUNICATE_FAIL);
		}
	}
}

TEST_F(TextLoader, SelectorMustBeOne)
{
	// Every selector other than 1 is refused before the first progress report and before any
	// transfer.
	for (int selector : { 0, 2, 3, -1 }) {
		ProgressLog log;
		EXPECT_EQ(update("0102\n", &log, selector), COS_ARGUMENTBAD) << selector;
		EXPECT_EQ(log.calls, 0);
	}
	EXPECT_TRUE(bench.sim.transfers().empty());
}

TEST_F(TextLoader, MissingPiecesAreRefusedWithoutIO)
{
	const Bytes text = textBytes("0102\n");
	// A loader without an adapter is refused as COS_BASEAPI_INVALID.
	DevAPI_WBFFPLoader noTransport(nullptr);
	EXPECT_EQ(noTransport.updateCOS(bench.handle(), &bench.context, text.data(), text.size(),
					kNoCallback, kNoUser, 1),
		  COS_BASEAPI_INVALID);
	// A null second constructor argument gives COS_RECVPARSER_INVALID, again before any report is
	// made.
	DevAPI_WBFFPLoader noParser(&bench.adapter, nullptr);
	ProgressLog log;
	EXPECT_EQ(noParser.updateCOS(bench.handle(), &bench.context, text.data(), text.size(),
				     &ProgressLog::callback, static_cast<void *>(&log), 1),
		  COS_RECVPARSER_INVALID);
	EXPECT_EQ(log.calls, 0);
	/* A null image that claims bytes. */
	EXPECT_EQ(update(nullptr, 5, &log), COS_ARGUMENTBAD);
	EXPECT_EQ(log.calls, 0);
	// None of the refused calls above reached the simulated device.
	EXPECT_TRUE(bench.sim.transfers().empty());
}

TEST_F(TextLoader, DeviceInformation)
{
	// Starting from all ones shows that the call clears the mask rather than leaving bits set.
	uint32_t mask = 0xFFFFFFFF;
	EXPECT_EQ(api.getSupportedDevInfo(nullptr), COS_ARGUMENTBAD);
	ASSERT_EQ(api.getSupportedDevInfo(&mask), COS_OK);
	EXPECT_EQ(mask, 0u);

	_COSAPI_DevInfo info;
	// Filling info with 0xAB lets the last check show that none of these calls wrote cosType.
	std::memset(&info, 0xAB, sizeof(info));
	EXPECT_EQ(api.getDeviceInfo(bench.handle(), &bench.context, 0, &info), COS_OK);
	// Query bit 0 succeeds, while each of the bits 0x2, 0x8, 0x10 and 0x8000 on its own is
	// answered COS_NOT_SUPPORTED.
	for (uint32_t bit : { 0x2u, 0x8u, 0x10u, 0x8000u })
		EXPECT_EQ(api.getDeviceInfo(bench.handle(), &bench.context, bit, &info),
			  COS_NOT_SUPPORTED);
	EXPECT_EQ(api.getDeviceInfo(bench.handle(), &bench.context, 0, nullptr), COS_ARGUMENTBAD);
	// Even with a null handle and context, a missing adapter yields COS_BASEAPI_INVALID and a
	// missing second argument yields COS_RECVPARSER_INVALID.
	EXPECT_EQ(DevAPI_WBFFPLoader(nullptr).getDeviceInfo(nullptr, nullptr, 0, &info),
		  COS_BASEAPI_INVALID);
	DevAPI_WBFFPLoader noParser(&bench.adapter, nullptr);
	EXPECT_EQ(noParser.getDeviceInfo(nullptr, nullptr, 0, &info), COS_RECVPARSER_INVALID);
	EXPECT_EQ(info.cosType, 0xAB);
	EXPECT_TRUE(bench.sim.transfers().empty());
}

TEST_F(TextLoader, DefaultsOfTheBase)
{
	// Erase and download are refused and initdevice succeeds, and none of them touches the device.
	EXPECT_EQ(api.clearCOS(bench.handle(), &bench.context), COS_NOT_SUPPORTED);
	EXPECT_EQ(api.downloadCOS(bench.handle(), &bench.context), COS_NOT_SUPPORTED);
	EXPECT_EQ(api.initdevice(bench.handle(), &bench.context, nullptr, 0), COS_OK);
	EXPECT_TRUE(bench.sim.transfers().empty());
}

TEST_F(TextLoader, RawModuleFrame)
{
	/* A ready frame without CRC; the framing appends A402 (CRC of B1). */
	const Bytes frame = hex("EF01FFFF 00 00 0001 B1");
	// A null output buffer with length 0 asks only for the reply size, which comes back as 9.
	size_t length = 0;
	ASSERT_EQ(api.sendCommand(bench.handle(), &bench.context, frame.data(), frame.size(),
				  static_cast<unsigned char *>(nullptr), &length),
		  COS_OK);
	// Tag length 000B is the 9 frame bytes plus the 2 CRC bytes appended on the way out.
	EXPECT_EQ(bench.sim.transfers()[0].written,
		  hex("4B52564E C0 000B EF01FFFF 00 00 0001 B1 A402"));
	/* The reply frame without its CRC. */
	EXPECT_EQ(length, 9u);

	Bytes out(9, 0xEE);
	// Length 8 for a 9-byte reply is refused; the length is not raised to the needed size, and the
	// buffer stays untouched.
	length = 8;
	EXPECT_EQ(api.sendCommand(bench.handle(), &bench.context, frame.data(), frame.size(),
				  out.data(), &length),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 8u);
	EXPECT_EQ(out, Bytes(9, 0xEE));

	/* No status mapping: a refusing status byte is just data. */
	bench.sim.faultAt(2, LoaderFault::withStatus(0xFC, { 0x01 }));
	// The reply with one data byte after the status is 10 bytes, so the buffer is grown by one
	// first.
	length = out.size() + 1;
	out.resize(length);
	ASSERT_EQ(api.sendCommand(bench.handle(), &bench.context, frame.data(), frame.size(),
				  out.data(), &length),
		  COS_OK);
	ASSERT_EQ(length, 10u);
	EXPECT_EQ(out, hex("EF01FFFF 00 00 0002 FC 01"));

	/* The transport's failure is returned; the length stays. */
	bench.sim.faultAt(3, LoaderFault::silence());
	// On a transport failure, the in/out length is left as the caller set it.
	length = 77;
	EXPECT_EQ(api.sendCommand(bench.handle(), &bench.context, frame.data(), frame.size(),
				  out.data(), &length),
		  COS_DEV_TIMEOUT);
	EXPECT_EQ(length, 77u);
}

TEST_F(TextLoader, RawCommandSets)
{
	const Bytes bytes = hex("010203");
	Bytes out(64);
	size_t length = out.size();
	/* Type 2: raw bytes behind the tag; the whole reply payload comes back. */
	ASSERT_EQ(api.sendCommandEx(bench.handle(), &bench.context, COSAPI_CMDSET_RAW, bytes.data(),
				    bytes.size(), out.data(), &length),
		  COS_OK);
	// Type RAW adds no CRC: the tag length 0003 is just the 3 bytes given.
	EXPECT_EQ(bench.sim.transfers()[0].written, hex("4B52564E C0 0003 010203"));
	const Bytes reply = FpSimCodec::frame({ 0x00 }, 0x00);
	// Unlike type BINARY, the raw reply keeps the frame's CRC, so it equals a whole frame as built
	// by the codec.
	EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(length)), reply);

	/* Type 1: a module frame, as sendCommand. */
	const Bytes frame = hex("EF01FFFF 00 00 0001 B1");
	length = out.size();
	ASSERT_EQ(api.sendCommandEx(bench.handle(), &bench.context, COSAPI_CMDSET_BINARY,
				    frame.data(), frame.size(), out.data(), &length),
		  COS_OK);
	// Type BINARY strips the CRC as sendCommand does, leaving 9 bytes.
	EXPECT_EQ(length, 9u);
	// Index 2 is the write of this second call, after the write and the read of the first call.
	EXPECT_EQ(bench.sim.transfers()[2].written,
		  hex("4B52564E C0 000B EF01FFFF 00 00 0001 B1 A402"));

	/* Other types, and missing pointers, send nothing. */
	const size_t before = bench.sim.transfers().size();
	// Type 0, APDU, LOCKPACKET and an unknown 99 are all refused.
	for (int type : { 0, COSAPI_CMDSET_APDU, COSAPI_CMDSET_LOCKPACKET, 99 })
		EXPECT_EQ(api.sendCommandEx(bench.handle(), &bench.context, type, bytes.data(),
					    bytes.size(), out.data(), &length),
			  COS_NOT_SUPPORTED);
	// A null command that claims 3 bytes, a null length pointer and a missing adapter are each
	// refused as COS_BASEAPI_INVALID.
	EXPECT_EQ(api.sendCommandEx(bench.handle(), &bench.context, COSAPI_CMDSET_RAW,
				    static_cast<const unsigned char *>(nullptr), size_t(3),
				    out.data(), &length),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(api.sendCommand(bench.handle(), &bench.context, bytes.data(), bytes.size(),
				  out.data(), static_cast<size_t *>(nullptr)),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(DevAPI_WBFFPLoader(nullptr).sendCommand(bench.handle(), &bench.context,
							  bytes.data(), bytes.size(), out.data(),
							  &length),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(DevAPI_WBFFPLoader(nullptr).sendCommandEx(bench.handle(), &bench.context,
							    COSAPI_CMDSET_RAW, bytes.data(),
							    bytes.size(), out.data(), &length),
		  COS_BASEAPI_INVALID);
	// The refused calls added no transfer.
	EXPECT_EQ(bench.sim.transfers().size(), before);
}

/* Random reply bytes for a line: the loader never reads outside them and
 * succeeds exactly when they hold a tagged frame whose status byte is a
 * success. */
TEST_F(TextLoader, RandomRepliesFuzz)
{
	// The fixed seed makes every run replay the same 400 replies, so a failing iteration number
	// can be reproduced.
	std::mt19937 rng(0x7E47);
	const Bytes line = textBytes("0102\n");
	const uint8_t successes[] = { 0x00, 0xD1, 0xE1, 0xF1 };
	for (int iteration = 0; iteration < 400; ++iteration) {
		// Payloads are 0 to 15 bytes; only payloads longer than 8 have a status byte at index 8,
		// and about half of those get one of the four success statuses.
		Bytes payload(rng() % 16);
		for (auto &b : payload)
			b = static_cast<uint8_t>(rng());
		if (payload.size() > 8 && rng() % 2)
			payload[8] = successes[rng() % 4];
		Bytes wire = FpSimCodec::tagged(payload);
		// Spoil 0 leaves the tagged reply intact; 1 raises the low length byte by 1 to 3 (payloads
		// stay under 16 bytes, so the byte cannot wrap); 2 flips one bit in the four tag bytes or
		// in C0; 3 truncates the reply to fewer bytes than were built.
		const int spoil = rng() % 4;
		if (spoil == 1)
			/* A length beyond the bytes. */
			wire[6] = static_cast<uint8_t>(wire[6] + 1 + rng() % 3);
		else if (spoil == 2)
			wire[rng() % 5] ^= 0x20; /* tag spoiled */
		else if (spoil == 3)
			wire.resize(rng() % wire.size());

		// Each iteration uses a fresh bench, and fault index 0 replaces the reply to the only
		// line.
		LoaderBench b(FpLoaderSim::Kind::TextLines, 0);
		DevAPI_WBFFPLoader loader(&b.adapter);
		b.sim.faultAt(0, LoaderFault::rawReply(wire));
		const COSRet ret = loader.updateCOS(b.handle(), &b.context, line.data(), line.size(),
						    kNoCallback, kNoUser, 1);

		/* A cut always loses bytes the length field counts. */
		const bool framed = spoil == 0;
		// Success needs intact framing, a status byte and one of the four statuses; any other
		// status still fails, but with its own mapped code.
		const bool success = framed && payload.size() > 8 &&
				     (payload[8] == 0x00 || payload[8] == 0xD1 ||
				      payload[8] == 0xE1 || payload[8] == 0xF1);
		if (success) {
			ASSERT_EQ(ret, COS_OK) << "iteration " << iteration;
		} else {
			ASSERT_NE(ret, COS_OK) << "iteration " << iteration;
		}
		// Every broken framing, and every reply without a status byte, must give
		// COS_RECEIVE_DATA_INVALID rather than some other error.
		if (!framed || payload.size() <= 8) {
			ASSERT_EQ(ret, COS_RECEIVE_DATA_INVALID) << "iteration " << iteration;
		}
	}
}

} /* namespace */
