/*
 * Checks the syslog path of CommUtil_RecLog and CommUtil_RecData through RecordingSyslog, which
 * records openlog, syslog and closelog. Each checked call makes exactly those three calls in that
 * order. The call is mapped from a level to a priority, and the location is carried in the format.
 * RecData writes its data as lowercase hex after a fixed header. Any message longer than 1048575
 * characters is cut to that length, and a dump is cut only between whole bytes.
 */
#include <gtest/gtest.h>
#include <syslog.h>

#include <string>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "support/RecordingSyslog.h"

using cosapi::test::RecordingSyslog;

namespace {

TEST(Logging, RecDataCallSequenceAndText)
{
	RecordingSyslog rec;
	const unsigned char bytes[] = { 0x0A, 0xFF };
	// The arguments are the ident, level 3, the file, the function, the line, a label, the data
	// and its length.
	ASSERT_EQ(CommUtil_RecData("kvbio", 3, "dev.cpp", "sendCmd", 42, "cmd", bytes, 2), 0u);

	auto calls = rec.calls();
	// The checked sequence is openlog with the ident, LOG_PID|LOG_CONS and LOG_SYSLOG, then one
	// syslog whose format carries the file, line, function and message, then closelog.
	ASSERT_EQ(calls.size(), 3u);
	EXPECT_EQ(calls[0].kind, RecordingSyslog::Call::Open);
	EXPECT_EQ(calls[0].ident, "kvbio");
	EXPECT_EQ(calls[0].option, LOG_PID | LOG_CONS);
	EXPECT_EQ(calls[0].facility, LOG_SYSLOG);
	EXPECT_EQ(calls[1].kind, RecordingSyslog::Call::Log);
	EXPECT_EQ(calls[1].priority, LOG_INFO);
	EXPECT_EQ(calls[1].format, "%s:%d:%s: %s");
	EXPECT_EQ(calls[1].file, "dev.cpp");
	EXPECT_EQ(calls[1].line, 42);
	EXPECT_EQ(calls[1].function, "sendCmd");
	// Each byte becomes two lowercase hex digits after "DATA[ label ] length [ n ]: ".
	EXPECT_EQ(calls[1].message, "DATA[ cmd ] length [ 2 ]: 0aff");
	EXPECT_EQ(calls[2].kind, RecordingSyslog::Call::Close);
}

TEST(Logging, RecLogFormatsAndDefaultsIdentity)
{
	RecordingSyslog rec;
	// A null ident falls back to a fixed default, and level 1 maps to LOG_ERR.
	ASSERT_EQ(CommUtil_RecLog(nullptr, 1, "f.cpp", "fn", 7, "value %d, %s", 5, "x"), 0u);
	auto calls = rec.calls();
	ASSERT_EQ(calls.size(), 3u);
	EXPECT_EQ(calls[0].ident, "korvenith");
	EXPECT_EQ(calls[1].message, "value 5, x");
	EXPECT_EQ(calls[1].priority, LOG_ERR);
}

TEST(Logging, LevelMap)
{
	struct {
		unsigned int level;
		int priority;
	} const cases[] = {
		{ 0, LOG_CRIT }, { 1, LOG_ERR }, { 2, LOG_WARNING }, { 3, LOG_INFO },
		{ 4, LOG_DEBUG }, { 5, LOG_DEBUG }, { 6, LOG_DEBUG }, { 7, LOG_DEBUG },
		{ static_cast<unsigned int>(-1), LOG_DEBUG },
	};
	for (const auto &c : cases) {
		RecordingSyslog rec;
		CommUtil_RecLog("id", c.level, "f", "g", 1, "m");
		auto calls = rec.calls();
		ASSERT_EQ(calls.size(), 3u);
		EXPECT_EQ(calls[1].priority, c.priority) << "level " << c.level;
	}
}

TEST(Logging, HugeDumpIsCutNotOverrun)
{
	RecordingSyslog rec;
	// 600000 bytes would need 1,200,000 hex digits, more than the limit. The cut keeps an even
	// digit count, so the message ends on a whole "ab".
	std::vector<unsigned char> data(600000, 0xab);
	ASSERT_EQ(CommUtil_RecData(nullptr, 4, "f", "g", 1, "big", data.data(), data.size()), 0u);
	auto msgs = rec.messages();
	ASSERT_EQ(msgs.size(), 1u);
	const std::string prefix = "DATA[ big ] length [ 600000 ]: ";
	ASSERT_EQ(msgs[0].compare(0, prefix.size(), prefix), 0);
	EXPECT_LT(msgs[0].size(), 1048576u);
	EXPECT_EQ((msgs[0].size() - prefix.size()) % 2, 0u) << "cut inside a byte";
	EXPECT_EQ(msgs[0].substr(msgs[0].size() - 4), "abab");
}

TEST(Logging, HugeMessageIsCut)
{
	RecordingSyslog rec;
	// Two million characters are cut to exactly 1048575.
	std::string big(2000000, 'x');
	ASSERT_EQ(CommUtil_RecLog(nullptr, 3, "f", "g", 1, "%s", big.c_str()), 0u);
	auto msgs = rec.messages();
	ASSERT_EQ(msgs.size(), 1u);
	EXPECT_EQ(msgs[0].size(), 1048575u);
}

/* Messages of every length arrive whole up to the longest one, whether
 * they are built on the stack or need memory of their own. */
TEST(Logging, MessagesArriveWholeAtEveryLength)
{
	// These lengths sit on both sides of 1024 and reach the maximum of 1048575, and each must
	// arrive unchanged.
	for (size_t n : { 0ul, 1ul, 1022ul, 1023ul, 1024ul, 1025ul, 4096ul, 70000ul, 1048574ul,
			  1048575ul }) {
		SCOPED_TRACE(n);
		RecordingSyslog rec;
		const std::string text(n, 'm');
		ASSERT_EQ(CommUtil_RecLog("kvbio", 4, "f", "g", 1, "%s", text.c_str()), 0u);
		const auto msgs = rec.messages();
		ASSERT_EQ(msgs.size(), 1u);
		EXPECT_EQ(msgs[0], text);
	}
	/* Formatted arguments survive the second pass a long message takes. */
	RecordingSyslog rec;
	const std::string middle(3000, 'y');
	ASSERT_EQ(CommUtil_RecLog("kvbio", 4, "f", "g", 1, "%d<%s>%s", -17, middle.c_str(), "end"),
		  0u);
	ASSERT_EQ(rec.messages().size(), 1u);
	EXPECT_EQ(rec.messages()[0], "-17<" + middle + ">end");
}

/* 524,273 bytes are the longest dump that fits the longest message. */
TEST(Logging, DumpsArriveWholeAtEveryLength)
{
	// The prefix "DATA[ d ] length [ 524273 ]: " is 29 characters, and 29 + 2*524273 = 1048575,
	// the longest message. The bytes i*31+7 (cut to 8 bits) are turned into hex here
	// independently, to compare against.
	for (size_t n : { 0ul, 1ul, 490ul, 500ul, 2000ul, 524273ul }) {
		SCOPED_TRACE(n);
		RecordingSyslog rec;
		std::vector<unsigned char> data(n);
		std::string hex;
		for (size_t i = 0; i < n; ++i) {
			data[i] = static_cast<unsigned char>(i * 31 + 7);
			static const char digits[] = "0123456789abcdef";
			hex += digits[data[i] >> 4];
			hex += digits[data[i] & 15];
		}
		ASSERT_EQ(CommUtil_RecData(nullptr, 4, "f", "g", 1, "d", data.data(), n), 0u);
		const auto msgs = rec.messages();
		ASSERT_EQ(msgs.size(), 1u);
		EXPECT_EQ(msgs[0], "DATA[ d ] length [ " + std::to_string(n) + " ]: " + hex);
	}
}

} /* namespace */
