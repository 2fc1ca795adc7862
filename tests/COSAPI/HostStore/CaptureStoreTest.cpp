/* The capture store: off unless switched on; sealed bitmaps named by time,
 * counter and result; the newest 1000 kept; and the image operations. */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "COSAPI/HostStore/LocalStorage_BMP.h"
#include "StoreTestFiles.h"
#include "StoreTestKeys.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

namespace {

using namespace storetest;

uint32_t le32(const Bytes &b, size_t at)
{
	return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
	       uint32_t(b[at + 3]) << 24;
}

class CaptureStore : public ::testing::Test
{
protected:
	void SetUp() override { LocalStorage_BMP::setCaptureEnabled(true); }
	void TearDown() override { LocalStorage_BMP::setCaptureEnabled(false); }

	cosapi::test::TempDir tmp;
	cosapi::test::FakeClock clock{ 1700000000000ull };
	storetest::ScopedKeys keys;
	std::string dir = tmp.path() + "/enroll/";
	LocalStorage_BMP store{ dir };
};

TEST_F(CaptureStore, BitmapLayoutAndSealedSize)
{
	struct Case {
		size_t w, h, bmpSize;
	};
	for (const Case c : { Case{ 57, 46, 3838 }, Case{ 120, 25, 4078 } }) {
		SCOPED_TRACE(c.w);
		Bytes pixels(c.w * c.h);
		for (size_t i = 0; i < pixels.size(); ++i)
			pixels[i] = uint8_t(i);
		Bytes bmp;
		ASSERT_EQ(LocalStorage_BMP::buildBmp(c.w, c.h, pixels.data(), bmp), COS_OK);
		ASSERT_EQ(bmp.size(), c.bmpSize);
		EXPECT_EQ(bmp[0], 'B');
		EXPECT_EQ(bmp[1], 'M');
		EXPECT_EQ(le32(bmp, 2), c.bmpSize);
		EXPECT_EQ(le32(bmp, 10), 1078u);
		EXPECT_EQ(le32(bmp, 18), c.w);
		EXPECT_EQ(le32(bmp, 22), c.h);
		EXPECT_EQ(le32(bmp, 38), 19685u);
		EXPECT_EQ(le32(bmp, 54 + 4 * 200), 0x00C8C8C8u);
		const size_t row = (c.w + 3) / 4 * 4;
		/* First buffer row first; padding zero. */
		EXPECT_EQ(bmp[1078 + 1], pixels[1]);
		EXPECT_EQ(bmp[1078 + row], pixels[c.w]);
		if (row > c.w) {
			EXPECT_EQ(bmp[1078 + c.w], 0);
		}
		ASSERT_EQ(store.writeBmpWithRetString(COS_OK, c.w, c.h, pixels.data(), true), COS_OK);
	}
	const auto names = namesIn(dir);
	ASSERT_EQ(names.size(), 2u);
	EXPECT_EQ(names[0], "1700000000_00000_OK.log");
	EXPECT_EQ(names[1], "1700000000_00001_OK.log");
	/* IV, the padded bitmap and the tag; never the bitmap itself. */
	const Bytes first = readAll(dir + names[0]);
	EXPECT_EQ(first.size(), 16u + 3840u + 32u);
	EXPECT_NE(Bytes(first.begin(), first.begin() + 2), (Bytes{ 'B', 'M' }));
	ASSERT_EQ(LocalStorage::decryptFile((dir + names[0]).c_str(), (dir + names[0]).c_str()), COS_OK);
	EXPECT_EQ(readAll(dir + names[0]).size(), 3838u);
}

/* A capture named without a result: the same sealed bitmap, private, in a
 * private directory; a changed file no longer opens. */
TEST_F(CaptureStore, CaptureWithoutAResultName)
{
	Bytes pixels(6 * 3);
	for (size_t i = 0; i < pixels.size(); ++i)
		pixels[i] = uint8_t(10 + i);
	ASSERT_EQ(store.writeBmpEx(6, 3, pixels.data(), true), COS_OK);
	ASSERT_EQ(store.writeBmpEx(6, 3, pixels.data(), true), COS_OK);
	EXPECT_EQ(namesIn(dir),
		  (std::vector<std::string>{ "1700000000_00000.log", "1700000000_00001.log" }));
	const std::string path = dir + "1700000000_00000.log";
	EXPECT_EQ(modeOf(path), 0600u);
	EXPECT_EQ(modeOf(dir), 0700u);

	StoreFile file(path);
	Bytes bmp(2048, 0);
	size_t length = bmp.size();
	ASSERT_EQ(LocalStorage::readEncFile(&file, bmp.data(), &length), COS_OK);
	/* 1078 header and palette bytes, three rows padded to 8. */
	ASSERT_EQ(length, 1078u + 3 * 8);
	EXPECT_EQ(bmp[0], 'B');
	EXPECT_EQ(le32(bmp, 2), 1102u);
	EXPECT_EQ(le32(bmp, 18), 6u);
	EXPECT_EQ(Bytes(bmp.begin() + 1078, bmp.begin() + 1086), (Bytes{ 10, 11, 12, 13, 14, 15, 0, 0 }));
	EXPECT_EQ(bmp[1078 + 16 + 5], 27);

	Bytes sealed = readAll(path);
	sealed[20] ^= 1;
	writeAll(path, sealed);
	EXPECT_EQ(LocalStorage::decryptFile(path.c_str(), path.c_str()), COS_CRYPTO_FAIL);
	EXPECT_EQ(readAll(path), sealed);
}

TEST_F(CaptureStore, NothingIsWrittenWhileCaptureIsOff)
{
	LocalStorage_BMP::setCaptureEnabled(false);
	const Bytes pixels(57 * 46, 9);
	EXPECT_EQ(store.writeBmpWithRetString(COS_OK, 57, 46, pixels.data(), true), COS_OK);
	EXPECT_EQ(store.writeBmpEx(57, 46, pixels.data(), true), COS_OK);
	EXPECT_TRUE(namesIn(dir).empty());
}

TEST_F(CaptureStore, ResultNamesInFileNames)
{
	const Bytes pixels(4 * 4, 1);
	ASSERT_EQ(store.writeBmpWithRetString(COS_UNKOWN, 4, 4, pixels.data(), true), COS_OK);
	clock.advanceMs(1000);
	ASSERT_EQ(store.writeBmpWithRetString(COS_DEV_FP_GOOD_FINGER, 4, 4, pixels.data(), true), COS_OK);
	EXPECT_EQ(namesIn(dir), (std::vector<std::string>{ "1700000000_00000_UNKOWN.log",
							   "1700000001_00000_DEV_FP_GOOG_FINGER.log" }));
	EXPECT_STREQ(LocalStorage_BMP::getRetString(0x80000002u), "ARGUMENTBAD");
	EXPECT_STREQ(LocalStorage_BMP::getRetString(0x80000044u), "FILE_EXISTS");
	EXPECT_STREQ(LocalStorage_BMP::getRetString(0x80000060u), "DEV_FP_MULTI_FINGER");
	EXPECT_STREQ(LocalStorage_BMP::getRetString(0x80000061u), "UNKOWN");
}

TEST_F(CaptureStore, KeepsTheNewestThousand)
{
	/* 1000 older captures and a file that is no capture. */
	for (int i = 0; i < 1000; ++i) {
		char name[64];
		std::snprintf(name, sizeof(name), "enroll/1600000000_%05d_OK.log", i);
		tmp.writeFile(name, "x");
	}
	tmp.writeFile("enroll/notes.txt", "keep");
	const Bytes pixels(4 * 4, 1);
	ASSERT_EQ(store.writeBmpWithRetString(COS_OK, 4, 4, pixels.data(), true), COS_OK);
	const auto names = namesIn(dir);
	EXPECT_EQ(names.size(), 1001u);
	EXPECT_EQ(std::count(names.begin(), names.end(), "1600000000_00000_OK.log"), 0);
	EXPECT_EQ(std::count(names.begin(), names.end(), "1600000000_00001_OK.log"), 1);
	EXPECT_EQ(std::count(names.begin(), names.end(), "1700000000_00000_OK.log"), 1);
	EXPECT_EQ(std::count(names.begin(), names.end(), "notes.txt"), 1);
}

TEST(CaptureImages, TransposeCropAndRescale)
{
	const Bytes src{ 1, 2, 3, 4, 5, 6 };
	Bytes out(6);
	ASSERT_EQ(LocalStorage_BMP::rotateBmp(2, 3, src.data(), out.data()), COS_OK);
	EXPECT_EQ(out, (Bytes{ 1, 3, 5, 2, 4, 6 }));

	Bytes big(96 * 112);
	for (size_t r = 0; r < 112; ++r)
		for (size_t c = 0; c < 96; ++c)
			big[r * 96 + c] = uint8_t(r * 3 + c);
	Bytes crop(86 * 107);
	ASSERT_EQ(LocalStorage_BMP::crop_image(big.data(), crop.data(), 96, 112, 86, 107), COS_OK);
	EXPECT_EQ(crop[0], big[2 * 96 + 5]);
	EXPECT_EQ(crop[86 * 107 - 1], big[108 * 96 + 90]);
	EXPECT_EQ(LocalStorage_BMP::crop_image(big.data(), crop.data(), 80, 112, 86, 107), COS_ARGUMENTBAD);

	const Bytes flat(80 * 64, 137);
	Bytes small(57 * 46, 0);
	ASSERT_EQ(LocalStorage_BMP::resaleBmp(80, 64, flat.data(), 57, 46, small.data()), COS_OK);
	EXPECT_EQ(small, Bytes(57 * 46, 137));

	/* Halving averages pairs, rounding halves up. */
	const Bytes line{ 10, 11, 20, 40, 0, 255 };
	Bytes half(3);
	ASSERT_EQ(LocalStorage_BMP::resaleBmp(6, 1, line.data(), 3, 1, half.data()), COS_OK);
	EXPECT_EQ(half, (Bytes{ 11, 30, 128 }));

	/* A reduction by more than three is refused. */
	EXPECT_EQ(LocalStorage_BMP::resaleBmp(80, 64, flat.data(), 20, 46, small.data()), COS_ARGUMENTBAD);
}

} /* namespace */
