/*
 * Tests COSAPI_Inner_GetDiskSeperateNames, which splits a '&'-separated disk name into three text
 * parts and a signed number. The update check built on it and the disk-kind predicate are tested
 * as well. In "Disk&P&x&Q&12#R" the parts are the field after the first '&' (P), the field after
 * the third (Q), and everything after the '#' that follows the fourth '&' (R). The number 12 is
 * read from the start of that fifth field. Fields before the first '&' and after the second are
 * ignored. Split runs the parser into buffers preset to "untouched" and a number preset to -999,
 * so a test can tell whether anything was written.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "COSAPI/COSAPI.h"

namespace {

constexpr COSRet kOK = 0;
constexpr COSRet kArgumentBad = 0x80000002;
constexpr COSRet kBufferTooSmall = 0x80000008;
constexpr COSRet kParseFail = 0x80000013;

struct Split {
	COSRet ret;
	std::string first, second, third;
	ssize_t number;
};

Split split(const std::string &name, size_t size = 64)
{
	// All three buffers receive the same size argument, which must not exceed 64.
	char first[64] = "untouched", second[64] = "untouched", third[64] = "untouched";
	ssize_t number = -999;
	COSRet ret = COSAPI_Inner_GetDiskSeperateNames(name.c_str(), first, size, second, size,
						       third, size, &number);
	return Split{ ret, first, second, third, number };
}

TEST(DiskName, Splits)
{
	const struct {
		const char *name;
		const char *first, *second, *third;
		ssize_t number;
	} cases[] = {
		{ "Disk&P&x&Q&12#R", "P", "Q", "R", 12 },
		{ "&&&&-3#", "", "", "", -3 },
		{ "usb&Vendor Disk&1&Model&+7 rev#serial#2", "Vendor Disk", "Model", "serial#2", 7 },
		{ "a&b&c&d& 40#t&u", "b", "d", "t&u", 40 },
	};
	for (const auto &c : cases) {
		Split s = split(c.name);
		EXPECT_EQ(s.ret, kOK) << c.name;
		EXPECT_EQ(s.first, c.first) << c.name;
		EXPECT_EQ(s.second, c.second) << c.name;
		EXPECT_EQ(s.third, c.third) << c.name;
		EXPECT_EQ(s.number, c.number) << c.name;
	}
}

TEST(DiskName, Refusals)
{
	const struct {
		const char *name;
		COSRet ret;
	} cases[] = {
		{ "Disk&P&x&Q", kParseFail },                     /* three '&' */
		{ "Disk", kParseFail },                           /* none */
		{ "Disk&P&x&Q&#R", kArgumentBad },                /* no number */
		{ "Disk&P&x&Q&z1#R", kArgumentBad },              /* not a number */
		{ "Disk&P&x&Q&99999999999999999999#R", kArgumentBad }, /* too large */
		{ "Disk&P&x&Q&12R", kParseFail },                 /* no '#' */
		{ "Disk&P#&x&Q&12", kParseFail },                 /* '#' only before the fourth '&' */
	};
	for (const auto &c : cases) {
		Split s = split(c.name);
		EXPECT_EQ(s.ret, c.ret) << c.name;
		// Every refusal leaves the first buffer and the number as they were.
		EXPECT_EQ(s.first, "untouched") << c.name;
		EXPECT_EQ(s.number, -999) << c.name;
	}

	char buf[8];
	ssize_t number;
	// A null name, a null buffer or a null number pointer is each refused.
	EXPECT_EQ(COSAPI_Inner_GetDiskSeperateNames(nullptr, buf, 8, buf, 8, buf, 8, &number),
		  kArgumentBad);
	EXPECT_EQ(COSAPI_Inner_GetDiskSeperateNames("a&b&c&d&1#e", buf, 8, nullptr, 8, buf, 8,
						    &number),
		  kArgumentBad);
	EXPECT_EQ(COSAPI_Inner_GetDiskSeperateNames("a&b&c&d&1#e", buf, 8, buf, 8, buf, 8, nullptr),
		  kArgumentBad);
}

TEST(DiskName, BufferSizes)
{
	/* Each part needs its length plus one. */
	EXPECT_EQ(split("x&abc&y&de&1#fghi", 5).ret, kOK);
	// Size 4 fails on fghi alone, yet first is still "untouched" although abc would fit, so every
	// size is checked before anything is written.
	Split s = split("x&abc&y&de&1#fghi", 4);
	EXPECT_EQ(s.ret, kBufferTooSmall);
	EXPECT_EQ(s.first, "untouched");
	EXPECT_EQ(split("x&abcd&y&de&1#f", 4).ret, kBufferTooSmall);
	EXPECT_EQ(split("x&a&y&abcd&1#f", 4).ret, kBufferTooSmall);
}

TEST(DiskName, RandomNamesNeverBreakTheSplitter)
{
	// The fixed seed makes all 3000 names the same on each run.
	std::mt19937 rng(6);
	const char alphabet[] = "&#0123-+ ab";
	for (int i = 0; i < 3000; ++i) {
		// Lengths from 0 to 23, drawn from separators, digits, signs, a space and letters; 4-byte
		// buffers push many of the names into kBufferTooSmall.
		std::string name(rng() % 24, ' ');
		for (char &ch : name)
			ch = alphabet[rng() % (sizeof(alphabet) - 1)];
		char a[4], b[4], c[4];
		ssize_t n;
		COSRet ret = COSAPI_Inner_GetDiskSeperateNames(name.c_str(), a, sizeof(a), b,
							       sizeof(b), c, sizeof(c), &n);
		// Whatever the input, only these four codes may come back.
		EXPECT_TRUE(ret == kOK || ret == kArgumentBad || ret == kBufferTooSmall ||
			    ret == kParseFail)
			<< name;
	}
}

TEST(DiskName, NeedUpdate)
{
	const struct {
		const char *a, *b;
		int same, need;
	} cases[] = {
		{ "D&P&1&Q&3#R", "D&P&2&Q&5#R", 1, 1 },
		{ "D&P&1&Q&5#R", "D&P&1&Q&3#R", 1, 0 },
		{ "D&P&1&Q&4#R", "E&P&9&Q&4#R", 1, 0 },
		{ "D&P&1&Q&3#R", "D&P&1&Q&5#S", 0, 0 },
		{ "D&P&1&Q&3#R", "D&X&1&Q&5#R", 0, 0 },
	};
	for (const auto &c : cases) {
		int same = -1, need = -1;
		EXPECT_EQ(KV_COSAPI_Inner_IsDiskNameNeedUpdate(c.a, c.b, &same, &need), kOK) << c.a;
		EXPECT_EQ(same, c.same) << c.a << " " << c.b;
		EXPECT_EQ(need, c.need) << c.a << " " << c.b;
	}

	int same = 0, need = 0;
	const std::string longName = "D&" + std::string(600, 'p') + "&1&Q&3#R";
	// A 600-character first part is reported as kParseFail, as is a name too short to split; a bad
	// number is kArgumentBad.
	EXPECT_EQ(KV_COSAPI_Inner_IsDiskNameNeedUpdate(longName.c_str(), "D&P&1&Q&3#R", &same,
						       &need),
		  kParseFail);
	EXPECT_EQ(KV_COSAPI_Inner_IsDiskNameNeedUpdate("D&P&1&Q&x#R", "D&P&1&Q&3#R", &same, &need),
		  kArgumentBad);
	EXPECT_EQ(KV_COSAPI_Inner_IsDiskNameNeedUpdate("D&P&1&Q&3#R", "D&P", &same, &need),
		  kParseFail);
	EXPECT_EQ(KV_COSAPI_Inner_IsDiskNameNeedUpdate(nullptr, "D", &same, &need), kArgumentBad);
	EXPECT_EQ(KV_COSAPI_Inner_IsDiskNameNeedUpdate("D", "D", &same, nullptr), kArgumentBad);
}

TEST(DiskName, DiskKinds)
{
	// Only the listed kinds count as disk devices; 0, -1 and the other kinds tried report 0.
	for (int kind : { 17, 18, 19, 23, 24, 27, 31, 32, 33, 43, 50 })
		EXPECT_EQ(COSAPI_Inner_IsDiskDevice(kind), 1) << kind;
	for (int kind : { 0, -1, 16, 20, 22, 25, 28, 30, 34, 44, 51, 107, 108 })
		EXPECT_EQ(COSAPI_Inner_IsDiskDevice(kind), 0) << kind;
}

} /* namespace */
