/*
 * Checks the CommUtil helpers one by one. These are conversion between hex text and bytes (each
 * can be asked for its length first), space trimming, in-place reversal, XOR of equal-length
 * inputs, a clock that FakeClock can replace, process and thread ids, and the entry and exit trace
 * stubs. Bad arguments give 0x80000002 throughout. An output that is too short in a length query
 * gives 0x8000000B.
 */
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "support/FakeClock.h"

namespace {

TEST(String2Hex, LengthRules)
{
	size_t len = 0;
	// A null output makes the call report the needed byte count: four hex digits give 2.
	EXPECT_EQ(CommUtil_String2Hex("0aFf", nullptr, &len), 0u);
	EXPECT_EQ(len, 2u);

	unsigned char out[4] = {};
	len = 1;
	// One byte is too few for two; the call fails and len keeps the caller's 1, not the needed
	// size.
	EXPECT_EQ(CommUtil_String2Hex("0aFf", out, &len), 0x8000000Bu);
	EXPECT_EQ(len, 1u);

	len = 2;
	EXPECT_EQ(CommUtil_String2Hex("0aFf", out, &len), 0u) << "exactly the needed length";
	EXPECT_EQ(len, 2u);
	EXPECT_EQ(out[0], 0x0a);
	EXPECT_EQ(out[1], 0xff);

	/* An odd text has no length, even when only the length is asked. */
	len = 7;
	// An odd-length text fails outright, so a length query gives no size and leaves len at 7.
	EXPECT_EQ(CommUtil_String2Hex("abc", nullptr, &len), 0x80000002u);
	EXPECT_EQ(len, 7u);
}

TEST(String2Hex, BadTexts)
{
	// Each is refused: a non-hex digit in either position, an odd length, an empty text, or a
	// space.
	const char *const bad[] = { "0g", "abc", "", "g0", "0 " };
	for (const char *text : bad) {
		unsigned char out[4] = {};
		size_t len = sizeof(out);
		EXPECT_EQ(CommUtil_String2Hex(text, out, &len), 0x80000002u) << '"' << text << '"';
		EXPECT_EQ(len, sizeof(out)) << '"' << text << '"';
	}
	unsigned char out[2];
	// A null length pointer is refused even for valid text.
	EXPECT_EQ(CommUtil_String2Hex("00", out, nullptr), 0x80000002u);
}

TEST(String2Hex, BytesBeforeBadPairAreWritten)
{
	unsigned char out[3] = { 0x11, 0x22, 0x33 };
	size_t len = sizeof(out);
	// Conversion writes pair by pair, so "A1" already sits in out[0] as 0xa1 when "zz" fails,
	// out[1] keeps 0x22, and len is not updated.
	EXPECT_EQ(CommUtil_String2Hex("A1zz", out, &len), 0x80000002u);
	EXPECT_EQ(out[0], 0xa1);
	EXPECT_EQ(out[1], 0x22);
	EXPECT_EQ(len, 3u);
}

TEST(Hex2String, LengthRulesAndCase)
{
	const unsigned char bytes[] = { 0x0A, 0xFF };
	size_t len = 0;
	// Two bytes need four digits plus a terminator, which is 5.
	EXPECT_EQ(CommUtil_Hex2String(bytes, 2, nullptr, &len, 1), 0u);
	EXPECT_EQ(len, 5u);

	char text[8];
	std::memset(text, '#', sizeof(text));
	len = 4;
	// A len of 4 leaves no room for the terminator, so the call fails before writing (text[0] is
	// still '#').
	EXPECT_EQ(CommUtil_Hex2String(bytes, 2, text, &len, 1), 0x8000000Bu);
	EXPECT_EQ(len, 4u);
	EXPECT_EQ(text[0], '#');

	len = sizeof(text);
	EXPECT_EQ(CommUtil_Hex2String(bytes, 2, text, &len, 1), 0u);
	EXPECT_STREQ(text, "0AFF");
	EXPECT_EQ(len, 5u);

	len = sizeof(text);
	// In these cases, 1 gives upper case, and both 2 and 0 give lower case.
	EXPECT_EQ(CommUtil_Hex2String(bytes, 2, text, &len, 2), 0u);
	EXPECT_STREQ(text, "0aff");
	len = sizeof(text);
	EXPECT_EQ(CommUtil_Hex2String(bytes, 2, text, &len, 0), 0u);
	EXPECT_STREQ(text, "0aff");
}

TEST(Hex2String, BadArguments)
{
	const unsigned char bytes[] = { 1 };
	char text[4];
	size_t len = sizeof(text);
	// A zero input length, a null input and a null length pointer are each refused.
	EXPECT_EQ(CommUtil_Hex2String(bytes, 0, text, &len, 0), 0x80000002u);
	EXPECT_EQ(CommUtil_Hex2String(nullptr, 1, text, &len, 0), 0x80000002u);
	EXPECT_EQ(CommUtil_Hex2String(bytes, 1, text, nullptr, 0), 0x80000002u);
}

TEST(TrimString, RemovesOnlySpaces)
{
	// Only ' ' is removed, wherever it stands, and tabs stay. A string of spaces becomes empty,
	// but an already empty string is refused.
	char a[] = " a b ";
	EXPECT_EQ(CommUtil_TrimString(a), 0u);
	EXPECT_STREQ(a, "ab");
	char b[] = "\ta  \tb";
	EXPECT_EQ(CommUtil_TrimString(b), 0u);
	EXPECT_STREQ(b, "\ta\tb");
	char c[] = "   ";
	EXPECT_EQ(CommUtil_TrimString(c), 0u);
	EXPECT_STREQ(c, "");
	char empty[] = "";
	EXPECT_EQ(CommUtil_TrimString(empty), 0x80000002u);
}

TEST(ReverseData, InPlace)
{
	unsigned char three[] = { 1, 2, 3 };
	// With an odd length the middle byte stays in place; one byte is unchanged, and a null pointer
	// must simply return.
	CommUtil_ReverseData(three, 3);
	EXPECT_EQ(three[0], 3);
	EXPECT_EQ(three[1], 2);
	EXPECT_EQ(three[2], 1);
	unsigned char four[] = { 1, 2, 3, 4 };
	CommUtil_ReverseData(four, 4);
	EXPECT_EQ(std::memcmp(four, "\x04\x03\x02\x01", 4), 0);
	unsigned char one[] = { 9 };
	CommUtil_ReverseData(one, 1);
	EXPECT_EQ(one[0], 9);
	CommUtil_ReverseData(nullptr, 5);
}

TEST(XorData, RulesAndResult)
{
	const unsigned char a[] = { 0xF0, 0x0F, 0xAA };
	const unsigned char b[] = { 0xFF, 0xFF, 0x55 };
	unsigned char out[4] = {};
	size_t outLen = sizeof(out);
	// F0^FF=0F, 0F^FF=F0 and AA^55=FF, and outLen is set to the 3 bytes written.
	EXPECT_EQ(CommUtil_XorData(a, 3, b, 3, out, &outLen), 0u);
	EXPECT_EQ(outLen, 3u);
	EXPECT_EQ(std::memcmp(out, "\x0f\xf0\xff", 3), 0);

	outLen = 2;
	// These are refused: an output of 2 for 3 bytes, unequal input lengths, and a null input. Two
	// empty inputs succeed with outLen 0.
	EXPECT_EQ(CommUtil_XorData(a, 3, b, 3, out, &outLen), 0x80000002u);
	outLen = 4;
	EXPECT_EQ(CommUtil_XorData(a, 3, b, 2, out, &outLen), 0x80000002u);
	EXPECT_EQ(CommUtil_XorData(nullptr, 3, b, 3, out, &outLen), 0x80000002u);
	outLen = 4;
	EXPECT_EQ(CommUtil_XorData(a, 0, b, 0, out, &outLen), 0u);
	EXPECT_EQ(outLen, 0u);
}

TEST(Clock, SleepAndTickGoThroughTheClock)
{
	// The fake clock starts at 5000 ms. Sleeping 15000 ms moves the tick forward by the same
	// amount, and the sleep is recorded as 15000000, in units 1000 times finer.
	cosapi::test::FakeClock clock(5000);
	uint64_t before = CommUtil_GetTickCount();
	EXPECT_EQ(before, 5000u);
	EXPECT_EQ(CommUtil_Sleep(15000), 0u);
	EXPECT_EQ(CommUtil_GetTickCount(), before + 15000);
	ASSERT_EQ(clock.sleeps().size(), 1u);
	EXPECT_EQ(clock.sleeps()[0], 15000000u);
}

TEST(SystemInfo, IdsAndEndianness)
{
	// Expects a little-endian host.
	EXPECT_EQ(CommUtil_IsLittleEndian(), 1);
	EXPECT_EQ(CommUtil_GetPID(), static_cast<int>(getpid()));
	/* Kernel thread ids: the main thread's is the process id, another
	 * thread has its own. */
	EXPECT_EQ(CommUtil_GetTID(), static_cast<int>(syscall(SYS_gettid)));
	int other = 0;
	// The id is read on another thread, which must be positive and differ from the main thread's.
	std::thread([&] { other = CommUtil_GetTID(); }).join();
	EXPECT_GT(other, 0);
	EXPECT_NE(other, CommUtil_GetTID());
	/* The real clock: milliseconds since the epoch, well past 2020. */
	EXPECT_GT(CommUtil_GetTickCount(), 1577836800000ull);
	/* Seconds times 1,000 plus microseconds over 1,000, from the time of day. */
	struct timeval tv;
	gettimeofday(&tv, nullptr);
	// The tick must fall between two time-of-day readings taken just before and after it.
	const uint64_t before = uint64_t(tv.tv_sec) * 1000 + uint64_t(tv.tv_usec) / 1000;
	const uint64_t tick = CommUtil_GetTickCount();
	gettimeofday(&tv, nullptr);
	const uint64_t after = uint64_t(tv.tv_sec) * 1000 + uint64_t(tv.tv_usec) / 1000;
	EXPECT_GE(tick, before);
	EXPECT_LE(tick, after);
}

TEST(TraceStubs, CheckTheirTextsAndPrintNothing)
{
	using Stub = CommUtilRet (*)(const char *, const char *, int);
	// Both stubs return 0 when file and function are given, and 0x80000002 if either is null
	// whatever the line. Neither one writes to stdout or stderr.
	for (Stub stub : { &CommUtil_Inner_EntryStub, &CommUtil_Inner_ExitStub }) {
		::testing::internal::CaptureStdout();
		::testing::internal::CaptureStderr();
		EXPECT_EQ(stub("unit.cpp", "fn", 12), 0u);
		EXPECT_EQ(stub(nullptr, "fn", 1), 0x80000002u);
		EXPECT_EQ(stub("unit.cpp", nullptr, 1), 0x80000002u);
		EXPECT_EQ(stub(nullptr, nullptr, -1), 0x80000002u);
		EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
		EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
	}
}

} /* namespace */
