/* The image readers and the progress rule on their own: text lines, summed
 * blocks, percentages, and random images against a plain reference. */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "COSAPI/DeviceAPI/Loader/DownloadProgress.h"
#include "COSAPI/DeviceAPI/Loader/LoaderBlockImage.h"
#include "COSAPI/DeviceAPI/Loader/LoaderTextImage.h"
#include "LoaderTestSupport.h"

namespace {

using namespace loadertest;
using cosapi::loader::DownloadProgress;
using cosapi::loader::LoaderBlockImage;
using cosapi::loader::LoaderTextImage;

/* An exactly sized heap copy, so that a read past the end is caught. */
std::unique_ptr<unsigned char[]> exact(const Bytes &bytes)
{
	// The array is allocated at exactly the image's size, so a read past the end falls outside the
	// allocation, where a memory checker sees it; an empty vector gives a zero-length array, which
	// readAll replaces with nullptr.
	std::unique_ptr<unsigned char[]> p(new unsigned char[bytes.size()]);
	std::copy(bytes.begin(), bytes.end(), p.get());
	return p;
}

// Holds the outcome of reading one image: the lines decoded, the consumed count before each call
// to next, and the result of the last call.
struct TextOutcome {
	std::vector<Bytes> lines;
	std::vector<size_t> consumed; /* before each next() */
	COSRet result = COS_OK;
};

TextOutcome readAll(const Bytes &image)
{
	auto copy = exact(image);
	// An empty image is passed as nullptr, which covers the case of a null pointer with zero
	// length.
	LoaderTextImage text(image.empty() ? nullptr : copy.get(), image.size());
	TextOutcome o;
	for (;;) {
		o.consumed.push_back(text.consumed());
		bool end = false;
		// The loop stops on the first error or at the end, so on either path consumed holds one
		// entry more than lines.
		o.result = text.next(end);
		if (o.result != COS_OK || end)
			return o;
		o.lines.emplace_back(text.lineData(), text.lineData() + text.lineLength());
	}
}

TEST(DownloadProgress, PercentageRule)
{
	struct Case {
		uint64_t done, total;
		unsigned long expected;
	};
	/* The quotient times 100 in doubles, truncated: 0.29 * 100 is
	 * 28.999999999999996 and 0.57 * 100 is 56.99999999999999. */
	const Case cases[] = {
		{ 0, 10000, 0 },     { 4096, 10000, 40 }, { 8192, 10000, 81 },
		{ 4096, 4097, 99 },  { 29, 100, 28 },     { 57, 100, 56 },
		{ 50, 100, 50 },     { 1, 3, 33 },        { 2, 3, 66 },
		{ 100, 100, 100 },   { 150, 100, 100 },   { UINT64_MAX, UINT64_MAX, 100 },
		{ 1, UINT64_MAX, 0 }, { 0, 0, 0 },        { 5, 0, 100 },
	};
	// Beyond the plain ratios, a done count above total still gives 100; a total of 0 gives 0 for
	// done 0 and 100 otherwise; and UINT64_MAX of UINT64_MAX gives 100.
	for (const Case &c : cases)
		EXPECT_EQ(DownloadProgress::percent(c.done, c.total), c.expected)
			<< c.done << " of " << c.total;
}

TEST(DownloadProgress, ReportsGoToTheCallerWithItsPointer)
{
	ProgressLog log;
	// With a total of 200, report(58) is 0.29 of it and truncates to 28, and finish reports 100
	// without being given a count.
	const DownloadProgress progress(&ProgressLog::callback, &log, 200);
	progress.report(0);
	progress.report(58);
	progress.finish();
	EXPECT_EQ(log.reports, (std::vector<unsigned long>{ 0, 28, 100 }));

	/* No callback: nothing happens. */
	const DownloadProgress silent(nullptr, &log, 200);
	silent.report(10);
	silent.finish();
	// The count is still 3 because the instance without a callback made no call.
	EXPECT_EQ(log.calls, 3);
}

TEST(LoaderTextImage, LinesAndTheirEnd)
{
	struct Case {
		const char *name;
		std::string text;
		std::vector<std::string> lines; /* hex of each decoded line */
		COSRet result;
	};
	// These cases pin down the rules. An empty line or a NUL ends the image, even a NUL in the
	// middle of a line, and that partial line is dropped without error. A last line with no LF
	// after it is dropped too. Only a single CR directly before the LF is stripped, so a CR
	// elsewhere, two CRs or a line of only a CR is refused. Lowercase digits are accepted.
	const Case cases[] = {
		{ "crlf, then no line feed", "A1B2\r\nC3D4", { "A1B2" }, COS_OK },
		{ "lower case", "0a1b2c\n", { "0A1B2C" }, COS_OK },
		{ "empty line ends", "01\n\n02\n", { "01" }, COS_OK },
		{ "starts with line feed", "\nA1B2\n", {}, COS_OK },
		{ "empty image", "", {}, COS_OK },
		{ "nul ends", std::string("01\n\0" "02\n", 7), { "01" }, COS_OK },
		{ "nul inside a line ends", std::string("01\n0\0" "2\n", 7), { "01" }, COS_OK },
		{ "odd digits", "01\nABC\n", { "01" }, COS_ARGUMENTBAD },
		{ "not a digit", "01\nA1G2\n", { "01" }, COS_ARGUMENTBAD },
		{ "space", "A1 B2\n", {}, COS_ARGUMENTBAD },
		{ "carriage return inside", "A1\rB2\n", {}, COS_ARGUMENTBAD },
		{ "only a carriage return", "01\n\r\n", { "01" }, COS_ARGUMENTBAD },
		{ "two carriage returns", "A1B2\r\r\n", {}, COS_ARGUMENTBAD },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const TextOutcome o = readAll(textBytes(c.text));
		EXPECT_EQ(o.result, c.result);
		ASSERT_EQ(o.lines.size(), c.lines.size());
		for (size_t i = 0; i < c.lines.size(); ++i)
			EXPECT_EQ(o.lines[i], hex(c.lines[i]));
	}
}

TEST(LoaderTextImage, ConsumedCountsWholeLines)
{
	// "A1B2\r\n" takes 6 bytes and "0102030405\n" 11 more, so the counts are 0, 6 and 17; the
	// empty line at 17 ends the image, and ZZ is never read.
	const TextOutcome o = readAll(textBytes("A1B2\r\n0102030405\n\nZZ"));
	EXPECT_EQ(o.result, COS_OK);
	EXPECT_EQ(o.consumed, (std::vector<size_t>{ 0, 6, 17 }));
}

TEST(LoaderTextImage, LineLengthLimit)
{
	const std::string longest(2048, 'a');
	TextOutcome o = readAll(textBytes(longest + "\r\n"));
	ASSERT_EQ(o.result, COS_OK);
	ASSERT_EQ(o.lines.size(), 1u);
	// 2,048 digits, the longest line allowed, decode to 1,024 bytes.
	EXPECT_EQ(o.lines[0], Bytes(1024, 0xAA));

	/* One digit pair more does not fit: refused, nothing decoded. */
	o = readAll(textBytes("01\n" + longest + "bb\n"));
	// The 2,050-digit line is refused whole: the first line was still returned, and consumed stays
	// at 3, the end of "01\n".
	EXPECT_EQ(o.result, COS_DATA_LEN_ERROR);
	EXPECT_EQ(o.lines.size(), 1u);
	EXPECT_EQ(o.consumed.back(), 3u);
}

TEST(LoaderTextImage, NullImageIsEmpty)
{
	// A null pointer with a nonzero length reads as an empty image here.
	LoaderTextImage text(nullptr, 100);
	bool end = false;
	EXPECT_EQ(text.next(end), COS_OK);
	EXPECT_TRUE(end);
}

TEST(LoaderBlockImage, ByteSum)
{
	uint16_t sum = 1;
	// A null data pointer or a null result pointer is refused.
	EXPECT_EQ(LoaderBlockImage::calc_add_sum(nullptr, 4, &sum), COS_ARGUMENTBAD);
	const unsigned char some[] = { 0xFF, 0xFF, 0x02 };
	EXPECT_EQ(LoaderBlockImage::calc_add_sum(some, 3, nullptr), COS_ARGUMENTBAD);
	ASSERT_EQ(LoaderBlockImage::calc_add_sum(some, 3, &sum), COS_OK);
	EXPECT_EQ(sum, 0x0200);
	// With zero bytes, the result is overwritten with 0 and not kept from the previous call.
	ASSERT_EQ(LoaderBlockImage::calc_add_sum(some, 0, &sum), COS_OK);
	EXPECT_EQ(sum, 0);
	/* 257 bytes 0xFF: 65,535 wraps to 0xFFFF, then 0xFE more. */
	const Bytes ff(257, 0xFF);
	ASSERT_EQ(LoaderBlockImage::calc_add_sum(ff.data(), ff.size(), &sum), COS_OK);
	EXPECT_EQ(sum, (257u * 255u) & 0xFFFFu);
	EXPECT_EQ(sum, 0xFFFF);
}

TEST(LoaderBlockImage, FullAndFilledBlocks)
{
	/* 4,097 bytes: one full block of 0..255 repeated (sum 16 * 32,640 =
	 * 522,240 = 0xF800 modulo 65,536), then 5A and 4,095 bytes FF (sum
	 * 90 + 1,044,225 = 1,044,315 = 0xEF5B modulo 65,536). */
	Bytes image(4097);
	for (size_t i = 0; i < 4096; ++i)
		image[i] = static_cast<uint8_t>(i);
	image[4096] = 0x5A;
	auto copy = exact(image);
	LoaderBlockImage blocks(copy.get(), image.size());

	ASSERT_FALSE(blocks.atEnd());
	ASSERT_EQ(blocks.next(), COS_OK);
	// offset counts image bytes taken: 4,096 after the full block and 4,097 after the one-byte
	// block, not the padded 8,192.
	EXPECT_EQ(blocks.offset(), 4096u);
	Bytes first(blocks.blockData(), blocks.blockData() + blocks.blockDataLength());
	EXPECT_EQ(Bytes(first.begin(), first.begin() + 4096),
		  Bytes(image.begin(), image.begin() + 4096));
	// Block data is the 4,096 image bytes followed by their 16-bit sum, high byte first.
	EXPECT_EQ(first[4096], 0xF8);
	EXPECT_EQ(first[4097], 0x00);

	ASSERT_EQ(blocks.next(), COS_OK);
	EXPECT_EQ(blocks.offset(), 4097u);
	EXPECT_TRUE(blocks.atEnd());
	Bytes second(blocks.blockData(), blocks.blockData() + blocks.blockDataLength());
	Bytes expected{ 0x5A };
	// The short block is filled with FF up to 4,096 bytes, and the fill counts in the sum.
	expected.insert(expected.end(), 4095, 0xFF);
	expected.push_back(0xEF);
	expected.push_back(0x5B);
	EXPECT_EQ(second, expected);

	// Calling next after the last block is refused.
	EXPECT_EQ(blocks.next(), COS_ARGUMENTBAD);
}

TEST(LoaderBlockImage, EmptyImageHasNoBlock)
{
	// An empty image has no block: atEnd is true at once, and next is refused.
	LoaderBlockImage blocks(nullptr, 0);
	EXPECT_TRUE(blocks.atEnd());
	EXPECT_EQ(blocks.next(), COS_ARGUMENTBAD);
}

/* The plain reading of the text format, written without the reader. */
TextOutcome referenceText(const Bytes &image)
{
	TextOutcome o;
	size_t cursor = 0;
	auto isHex = [](uint8_t c) {
		return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
	};
	for (;;) {
		o.consumed.push_back(cursor);
		size_t lf = cursor;
		// The scan stops at a LF, a NUL or the end of the data.
		while (lf < image.size() && image[lf] != '\n' && image[lf] != 0)
			++lf;
		// No LF before the end, a NUL, or an empty line each end the image without error, dropping
		// whatever partial line was scanned.
		if (lf >= image.size() || image[lf] == 0 || lf == cursor)
			return o;
		std::string line(image.begin() + static_cast<long>(cursor),
				 image.begin() + static_cast<long>(lf));
		// Only one CR right before the LF is removed; any other CR then fails the digit check.
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		// Length is checked before the digits, so an over-long line with a bad digit gives
		// COS_DATA_LEN_ERROR.
		if (line.size() > 2048) {
			o.result = COS_DATA_LEN_ERROR;
			return o;
		}
		// A line that was only a CR is empty here and is refused.
		bool ok = !line.empty() && line.size() % 2 == 0;
		for (char c : line)
			ok = ok && isHex(static_cast<uint8_t>(c));
		if (!ok) {
			o.result = COS_ARGUMENTBAD;
			return o;
		}
		o.lines.push_back(hex(line));
		// The cursor moves past the LF, so consumed counts whole lines including their
		// terminators.
		cursor = lf + 1;
	}
}

TEST(LoaderImageFuzz, TextImagesMatchTheReference)
{
	std::mt19937 rng(0x10AD3E);
	const std::string hexDigits = "0123456789abcdefABCDEF";
	const std::string noise("\r\n\0 gZ", 6);
	int multiLine = 0, badDigits = 0, tooLong = 0;
	for (int iteration = 0; iteration < 3000; ++iteration) {
		/* Mostly well-formed lines, some of them around the length limit
		 * or ended by CR LF, with a few characters spoiled. */
		Bytes image;
		const size_t lines = rng() % 6;
		for (size_t l = 0; l < lines; ++l) {
			// Lines have 2 to 40 digits; about one line in 40 has 2,046, 2,048 or 2,050 digits,
			// and only 2,050 breaks the limit.
			size_t n = 2 * (1 + rng() % 20);
			if (rng() % 40 == 0)
				n = 2046 + 2 * (rng() % 3);
			const size_t start = image.size();
			for (size_t i = 0; i < n; ++i)
				image.push_back(
					static_cast<uint8_t>(hexDigits[rng() % hexDigits.size()]));
			// About one line in 10 gets one character swapped for CR, LF, NUL, space, g or Z.
			if (rng() % 10 == 0)
				image[start + rng() % n] =
					static_cast<uint8_t>(noise[rng() % noise.size()]);
			// Dropping the last character before any CR or LF is added leaves that line with an
			// odd digit count.
			if (rng() % 10 == 0)
				image.pop_back();
			if (rng() % 3 == 0)
				image.push_back('\r');
			// About one line in 12 gets no LF, which joins it to the next line or leaves it
			// unterminated at the end.
			if (rng() % 12)
				image.push_back('\n');
		}
		/* Now and then a wholly random byte anywhere. */
		if (rng() % 10 == 0 && !image.empty())
			image[rng() % image.size()] = static_cast<uint8_t>(rng());

		const TextOutcome got = readAll(image);
		const TextOutcome want = referenceText(image);
		ASSERT_EQ(got.result, want.result) << "iteration " << iteration;
		ASSERT_EQ(got.lines, want.lines) << "iteration " << iteration;
		ASSERT_EQ(got.consumed, want.consumed) << "iteration " << iteration;
		// No consumed count may run past the image.
		for (size_t c : got.consumed)
			ASSERT_LE(c, image.size());
		multiLine += got.result == COS_OK && got.lines.size() >= 2;
		badDigits += got.result == COS_ARGUMENTBAD;
		tooLong += got.result == COS_DATA_LEN_ERROR;
	}
	/* The generator reaches every outcome. */
	EXPECT_GT(multiLine, 50);
	EXPECT_GT(badDigits, 50);
	EXPECT_GT(tooLong, 5);
}

TEST(LoaderImageFuzz, BlockImagesRebuildTheImage)
{
	std::mt19937 rng(0xB10C);
	for (int iteration = 0; iteration < 200; ++iteration) {
		size_t length = rng() % 13000;
		// The first four lengths are 0, 4,096, 8,192 and 12,288 bytes; length 0 yields no block at
		// all.
		if (iteration < 4)
			length = iteration * 4096u; /* whole blocks, no fill */
		Bytes image(length);
		for (auto &b : image)
			b = static_cast<uint8_t>(rng());
		auto copy = exact(image);
		LoaderBlockImage blocks(copy.get(), image.size());

		Bytes joined;
		size_t count = 0;
		while (!blocks.atEnd()) {
			ASSERT_EQ(blocks.next(), COS_OK);
			const unsigned char *d = blocks.blockData();
			uint32_t sum = 0;
			for (size_t i = 0; i < 4096; ++i)
				sum += d[i];
			// The two bytes after the data carry the low 16 bits of the byte sum, high byte first.
			ASSERT_EQ(static_cast<unsigned>(d[4096] << 8 | d[4097]), sum & 0xFFFFu);
			joined.insert(joined.end(), d, d + 4096);
			++count;
		}
		// There is one block per started 4,096 bytes.
		ASSERT_EQ(count, (length + 4095) / 4096);
		Bytes expected = image;
		// The joined data must equal the image with its last block filled out with FF.
		expected.resize(count * 4096, 0xFF);
		ASSERT_EQ(joined, expected) << "length " << length;
	}
}

} /* namespace */
