/* The capture store: off unless switched on; sealed bitmaps named by time,
 * counter and result; the newest 1000 kept; and the image operations. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "COSAPI/HostStore/LocalStorage_BMP.h"
#include "StoreTestFiles.h"
#include "StoreTestKeys.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

namespace {

using namespace storetest;

// Reads four bytes starting at offset at as a little-endian 32-bit value, the byte order of the
// bitmap header fields; at + 3 must lie inside b.
uint32_t le32(const Bytes &b, size_t at)
{
	return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
	       uint32_t(b[at + 3]) << 24;
}

// Capture is a process-wide switch. It is turned on for each test of this fixture and off again
// afterwards, so it does not carry over into other tests.
class CaptureStore : public ::testing::Test
{
protected:
	void SetUp() override { LocalStorage_BMP::setCaptureEnabled(true); }
	void TearDown() override { LocalStorage_BMP::setCaptureEnabled(false); }

	cosapi::test::TempDir tmp;
	// The fake clock starts at 1700000000000 ms, which the capture names show as second
	// 1700000000.
	cosapi::test::FakeClock clock{ 1700000000000ull };
	storetest::ScopedKeys keys;
	// dir is built from tmp and store from dir, so these members must stay in this declaration
	// order.
	std::string dir = tmp.path() + "/enroll/";
	LocalStorage_BMP store{ dir };
};

TEST_F(CaptureStore, BitmapLayoutAndSealedSize)
{
	// 57 pixels pad to 60 per row, and 60 × 46 = 2760; adding 1078 header and palette bytes gives
	// 3838. 120 needs no padding: 120 × 25 = 3000, plus 1078 gives 4078.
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
		EXPECT_EQ(le32(bmp, 6), 0u);
		// Pixel data starts at 1078: a 14-byte file header, a 40-byte info header and a palette of
		// 256 entries of 4 bytes each.
		EXPECT_EQ(le32(bmp, 10), 1078u);
		EXPECT_EQ(le32(bmp, 14), 40u);
		EXPECT_EQ(le32(bmp, 18), c.w);
		EXPECT_EQ(le32(bmp, 22), c.h);
		/* One plane of 8 bits, no compression, no image size. */
		EXPECT_EQ(le32(bmp, 26), 0x00080001u);
		EXPECT_EQ(le32(bmp, 30), 0u);
		EXPECT_EQ(le32(bmp, 34), 0u);
		// The horizontal and vertical resolution fields hold the same value.
		EXPECT_EQ(le32(bmp, 38), 19685u);
		EXPECT_EQ(le32(bmp, 42), 19685u);
		EXPECT_EQ(le32(bmp, 46), 0u);
		EXPECT_EQ(le32(bmp, 50), 0u);
		EXPECT_EQ(le32(bmp, 54), 0u);
		// The palette is a grey ramp: entry i holds i in each of its three colour bytes and 0 in
		// the fourth. So entry 255 reads 0x00FFFFFF and entry 200 reads 0x00C8C8C8.
		EXPECT_EQ(le32(bmp, 54 + 4 * 255), 0x00FFFFFFu);
		EXPECT_EQ(le32(bmp, 54 + 4 * 200), 0x00C8C8C8u);
		// Rows are padded to a multiple of 4 bytes, for example 60 for width 57.
		const size_t row = (c.w + 3) / 4 * 4;
		/* First buffer row first; padding zero. */
		EXPECT_EQ(bmp[1078 + 1], pixels[1]);
		EXPECT_EQ(bmp[1078 + row], pixels[c.w]);
		// Only width 57 has padding to check, since 120 fills its rows.
		if (row > c.w) {
			EXPECT_EQ(bmp[1078 + c.w], 0);
		}
		// Each capture written gets the next counter within the same clock second.
		ASSERT_EQ(store.writeBmpWithRetString(COS_OK, c.w, c.h, pixels.data(), true), COS_OK);
	}
	const auto names = namesIn(dir);
	ASSERT_EQ(names.size(), 2u);
	EXPECT_EQ(names[0], "1700000000_00000_OK.log");
	EXPECT_EQ(names[1], "1700000000_00001_OK.log");
	/* IV, the padded bitmap and the tag; never the bitmap itself. */
	const Bytes first = readAll(dir + names[0]);
	// The 3838 bitmap bytes round up to 3840, a multiple of 16.
	EXPECT_EQ(first.size(), 16u + 3840u + 32u);
	EXPECT_NE(Bytes(first.begin(), first.begin() + 2), (Bytes{ 'B', 'M' }));
	// Decrypting in place over the same path leaves the plain 3838-byte bitmap.
	ASSERT_EQ(LocalStorage::decryptFile((dir + names[0]).c_str(), (dir + names[0]).c_str()), COS_OK);
	EXPECT_EQ(readAll(dir + names[0]).size(), 3838u);
}

/* A capture named without a result: the same sealed bitmap, private, in a
 * private directory; a changed file no longer opens. */
TEST_F(CaptureStore, CaptureWithoutAResultName)
{
	// 6 × 3 pixels holding 10 to 27. Width 6 pads to 8, so the bitmap is 1078 + 24 = 1102 bytes.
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
	// length goes in as the buffer's capacity and comes back as the plain length.
	size_t length = bmp.size();
	ASSERT_EQ(LocalStorage::readEncFile(&file, bmp.data(), &length), COS_OK);
	/* 1078 header and palette bytes, three rows padded to 8. */
	ASSERT_EQ(length, 1078u + 3 * 8);
	EXPECT_EQ(bmp[0], 'B');
	EXPECT_EQ(le32(bmp, 2), 1102u);
	EXPECT_EQ(le32(bmp, 18), 6u);
	EXPECT_EQ(Bytes(bmp.begin() + 1078, bmp.begin() + 1086), (Bytes{ 10, 11, 12, 13, 14, 15, 0, 0 }));
	// The third buffer row lies 16 bytes in, and its pixel 5 was 10 + 2 × 6 + 5 = 27.
	EXPECT_EQ(bmp[1078 + 16 + 5], 27);

	Bytes sealed = readAll(path);
	// Flips one bit at byte 20, past the 16 IV bytes. Decryption must then fail and leave the file
	// unchanged.
	sealed[20] ^= 1;
	writeAll(path, sealed);
	EXPECT_EQ(LocalStorage::decryptFile(path.c_str(), path.c_str()), COS_CRYPTO_FAIL);
	EXPECT_EQ(readAll(path), sealed);
}

TEST_F(CaptureStore, NothingIsWrittenWhileCaptureIsOff)
{
	// Turned off after SetUp turned it on. Both writers still report success, though they write
	// nothing.
	LocalStorage_BMP::setCaptureEnabled(false);
	const Bytes pixels(57 * 46, 9);
	EXPECT_EQ(store.writeBmpWithRetString(COS_OK, 57, 46, pixels.data(), true), COS_OK);
	EXPECT_EQ(store.writeBmpEx(57, 46, pixels.data(), true), COS_OK);
	EXPECT_TRUE(namesIn(dir).empty());
}

TEST_F(CaptureStore, ResultNamesInFileNames)
{
	const Bytes pixels(4 * 4, 1);
	// After the 1000 ms advance the name moves to the next second, where the counter starts again
	// at 00000.
	ASSERT_EQ(store.writeBmpWithRetString(COS_UNKOWN, 4, 4, pixels.data(), true), COS_OK);
	clock.advanceMs(1000);
	// The name for COS_DEV_FP_GOOD_FINGER is spelt DEV_FP_GOOG_FINGER, as in the table below.
	ASSERT_EQ(store.writeBmpWithRetString(COS_DEV_FP_GOOD_FINGER, 4, 4, pixels.data(), true), COS_OK);
	EXPECT_EQ(namesIn(dir), (std::vector<std::string>{ "1700000000_00000_UNKOWN.log",
							   "1700000001_00000_DEV_FP_GOOG_FINGER.log" }));
	// 0x80000001 and 0x80000061, just outside the table, map to UNKOWN, while 0 maps to OK.
	EXPECT_STREQ(LocalStorage_BMP::getRetString(0x80000002u), "ARGUMENTBAD");
	EXPECT_STREQ(LocalStorage_BMP::getRetString(0x80000044u), "FILE_EXISTS");
	EXPECT_STREQ(LocalStorage_BMP::getRetString(0x80000060u), "DEV_FP_MULTI_FINGER");
	EXPECT_STREQ(LocalStorage_BMP::getRetString(0x80000061u), "UNKOWN");
	EXPECT_STREQ(LocalStorage_BMP::getRetString(0x80000001u), "UNKOWN");
	EXPECT_STREQ(LocalStorage_BMP::getRetString(0u), "OK");

	/* The whole table, 0x80000002 upwards. */
	static const char *const kNames[] = {
		"ARGUMENTBAD", "COMMUNICATE_FAIL", "PERMISSION_INVALID", "FILE_NOT_FOUND",
		"3RD_LIB_LOAD_FAIL", "3RD_LIB_INIT_FAIL", "BUFFER_TOO_SMALL", "HOST_MEMORY",
		"CONNECT_FAIL", "MUTEX_ERROR", "NOT_SUPPORTED", "COMMAND_INVALID", "IN_DATA_INVALID",
		"RECEIVE_DATA_INVALID", "REGISTER_FAIL", "ENUM_FAIL", "DEVNAME_TOO_LONG",
		"DEVNAME_PARSE_FAIL", "DEVTYPE_INVALID", "DEVDATA_BUFFER_TOO_SMALL", "COSTYPE_UNSUPPORT",
		"DISK_FORMAT_FAIL", "FUNC_NOT_IMPLEMENT", "CRYPTO_FAIL", "DEV_TIMEOUT", "DEV_WAITING",
		"DEV_BUSY", "DEV_FUNC_INVALID", "DEV_FP_COMMON_ERROR", "DEV_FP_NO_FINGER",
		"DEV_FP_NOT_FULL_FINGER", "DEV_FP_NO_FINGER_FEATURE", "DEV_FP_BAD_IMAGE",
		"DEV_FP_REDUNDANT", "DEV_FP_GOOG_FINGER", "DEV_STORAGE_FULL", "DEV_SENSOR_ERROR",
		"DEV_STORAGE_ERROR", "DEV_PIN_VERIFY_FAIL", "DEV_OP_CANCEL", "DEV_NEED_PIN",
		"DEV_PIN_LOCKED", "DEV_STATE_INVALID", "DEV_RUN_COMMAND_FAIL", "DEV_AUTH_FAIL",
		"DEV_PIN_CONFIRM_FAIL", "DEV_CHECKDATA_FAIL", "DEV_DEV_OPERATING", "DEV_PIN_UNINIT",
		"DEV_ALREADY_AVAILABLE", "DEV_DATA_NOT_FOUND", "DATA_LEN_ERROR", "BASEAPI_INVALID",
		"DEV_TYPE_UNSUPPORT", "CMD_COMPOSER_INVALID", "DEV_STRUCT_INVALID", "DEV_P1P2_INVALID",
		"DEV_LE_INVALID", "SM_OBJ_ERROR", "APP_NOT_OPEN", "APP_EXISTS", "APP_REOPEN",
		"APP_NOT_FOUND", "SYM_KEY_NOT_FOUND", "APP_MUTLIOPEN_ERROR", "CONT_NOT_FOUND",
		"FILE_EXISTS", "CONT_KEYPAIR_NOT_FOUND", "CERT_NOT_FOUND", "DATA_WRITE_ERROR",
		"ASYM_VERIFY_ERROR", "SESSKEY_ALG_INVALID", "ASYM_ENC_ERROR", "ASYM_DEC_ERROR",
		"ASYM_SIG_ERROR", "HASH_ALG_INVALID", "NEED_MORE_DATA", "KEY_NOT_FOUND",
		"FILE_OFFSET_OVERFLOW", "KEYAGREE_DATA_GEN_ERROR", "KEYAGREE_ERROR", "CON_EXISTS",
		"FILE_SIZE_OVERFLOW", "DEV_FP_WAIT_FINGEROFF", "VALUE_TYPE_ERROR", "CMD_TYPE_INVALID",
		"CMDSET_NOT_SUPPORT", "DEV_RETURN_IDLE", "RECVPARSER_INVALID", "DISK_ALREADY_LOCKED",
		"DISK_ALREADY_UNLOCKED", "COMMAND_CRC_ERROR", "DEV_FP_NOT_FULL_FINGER_ACCEPT",
		"DEV_FP_SIMILAR", "DEV_FP_MULTI_FINGER",
	};
	// 0x02 to 0x60 inclusive is 95 codes, so the table must hold exactly that many names.
	ASSERT_EQ(sizeof(kNames) / sizeof(kNames[0]), 0x60u - 0x02u + 1);
	for (uint32_t i = 0; i < sizeof(kNames) / sizeof(kNames[0]); ++i)
		EXPECT_STREQ(LocalStorage_BMP::getRetString(0x80000002u + i), kNames[i]) << i;
}

TEST_F(CaptureStore, CaptureFileNames)
{
	struct Row {
		const char *name;
		COSRet expected;
	};
	// Names need 10 digits of seconds, an underscore, 5 counter digits and .log. A 9-digit second,
	// a trailing .bak, a .bmp extension or a null name is refused.
	const Row rows[] = {
		{ "1700000000_00000_OK.log", COS_OK },
		{ "1700000000_00000.log", COS_OK }, /* 20 characters, the shortest */
		{ "170000000_00000.log", COS_ARGUMENTBAD },
		{ "1700000000_00000.log.bak", COS_ARGUMENTBAD },
		/* The extension is all that follows the first dot. */
		{ "1700000000_00000.old.log", COS_ARGUMENTBAD },
		{ "1700000000_00000_OK.bmp", COS_ARGUMENTBAD },
		{ nullptr, COS_ARGUMENTBAD },
	};
	for (const Row &r : rows)
		EXPECT_EQ(LocalStorage_BMP::validateRecordFileName(r.name), r.expected)
			<< (r.name ? r.name : "(null)");
}

/* Within one second the counter runs from 00000 to 09999; with every name
 * taken, naming fails with 0x80000044. */
TEST_F(CaptureStore, NamesRunOutAfterTenThousandInOneSecond)
{
	// The directory must exist before the link target and the links go into it.
	ASSERT_EQ(LocalStorage::mkdirs(dir.c_str()), COS_OK);
	tmp.writeFile("enroll/taken", "");
	/* Links: taken names that pruning does not count. */
	for (int i = 0; i < 9999; ++i) {
		char name[64];
		std::snprintf(name, sizeof(name), "%s1700000000_%05d_OK.log", dir.c_str(), i);
		// Each link points at the relative target taken in the same directory, occupying counters
		// 00000 to 09998 of second 1700000000.
		ASSERT_EQ(symlink("taken", name), 0) << name;
	}
	const Bytes pixels(4 * 4, 1);
	// The one free counter, 09999, is taken, so the next write finds every name in that second in
	// use.
	ASSERT_EQ(store.writeBmpWithRetString(COS_OK, 4, 4, pixels.data(), true), COS_OK);
	EXPECT_EQ(LocalStorage::fileExists((dir + "1700000000_09999_OK.log").c_str()), COS_OK);
	// 0x80000044 is the code that the table names FILE_EXISTS.
	EXPECT_EQ(store.writeBmpWithRetString(COS_OK, 4, 4, pixels.data(), true), 0x80000044u);
	clock.advanceMs(1000);
	// One second later the counter restarts, so naming succeeds again.
	EXPECT_EQ(store.writeBmpWithRetString(COS_OK, 4, 4, pixels.data(), true), COS_OK);
	EXPECT_EQ(LocalStorage::fileExists((dir + "1700000001_00000_OK.log").c_str()), COS_OK);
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
	// After the write there are 1001 captures, and only the oldest, 00000, is removed, leaving 999
	// old ones and the new one. The non-capture file stays, so the directory still holds 1001
	// names.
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
	// Read as 2 wide and 3 high, the rows {1,2}, {3,4}, {5,6} transpose to {1,3,5}, {2,4,6}.
	ASSERT_EQ(LocalStorage_BMP::rotateBmp(2, 3, src.data(), out.data()), COS_OK);
	EXPECT_EQ(out, (Bytes{ 1, 3, 5, 2, 4, 6 }));

	Bytes big(96 * 112);
	for (size_t r = 0; r < 112; ++r)
		for (size_t c = 0; c < 96; ++c)
			big[r * 96 + c] = uint8_t(r * 3 + c);
	Bytes crop(86 * 107);
	// The crop is centred: (96 − 86) / 2 = 5 columns and (112 − 107) / 2 = 2 rows are cut from the
	// start, with the half rounded down. The last pixel is therefore row 2 + 106 = 108, column 5 +
	// 85 = 90.
	ASSERT_EQ(LocalStorage_BMP::crop_image(big.data(), crop.data(), 96, 112, 86, 107), COS_OK);
	EXPECT_EQ(crop[0], big[2 * 96 + 5]);
	EXPECT_EQ(crop[86 * 107 - 1], big[108 * 96 + 90]);
	// A target larger than the source in either direction is refused.
	EXPECT_EQ(LocalStorage_BMP::crop_image(big.data(), crop.data(), 80, 112, 86, 107), COS_ARGUMENTBAD);
	EXPECT_EQ(LocalStorage_BMP::crop_image(big.data(), crop.data(), 96, 106, 86, 107), COS_ARGUMENTBAD);
	/* A crop to the whole image is the image. */
	Bytes whole(96 * 112);
	ASSERT_EQ(LocalStorage_BMP::crop_image(big.data(), whole.data(), 96, 112, 96, 112), COS_OK);
	EXPECT_EQ(whole, big);

	const Bytes flat(80 * 64, 137);
	Bytes small(57 * 46, 0);
	// A flat image stays flat when rescaled.
	ASSERT_EQ(LocalStorage_BMP::resaleBmp(80, 64, flat.data(), 57, 46, small.data()), COS_OK);
	EXPECT_EQ(small, Bytes(57 * 46, 137));

	/* Halving averages pairs, rounding halves up. */
	const Bytes line{ 10, 11, 20, 40, 0, 255 };
	Bytes half(3);
	// (10 + 11) / 2 = 10.5 gives 11, (20 + 40) / 2 = 30, and (0 + 255) / 2 = 127.5 gives 128.
	ASSERT_EQ(LocalStorage_BMP::resaleBmp(6, 1, line.data(), 3, 1, half.data()), COS_OK);
	EXPECT_EQ(half, (Bytes{ 11, 30, 128 }));

	/* Three to two: the second output pixel starts half way into the
	 * second source pixel, which weighs 512, the third 1024. */
	const Bytes three{ 0, 30, 90 };
	Bytes two(2);
	// Each output pixel covers 1.5 source pixels: (0 × 1024 + 30 × 512) / 1536 = 10, and (30 × 512
	// + 90 × 1024) / 1536 = 70.
	ASSERT_EQ(LocalStorage_BMP::resaleBmp(3, 1, three.data(), 2, 1, two.data()), COS_OK);
	EXPECT_EQ(two, (Bytes{ 10, 70 }));

	/* 80 x 64 to 57 x 46: steps 1437 across and 1424 down. */
	Bytes across(80 * 64), down(80 * 64);
	// Each step is the source size × 1024 / target size, truncated: 80 × 1024 / 57 = 1437.2 and 64
	// × 1024 / 46 = 1424.7. The ramps wrap at 256, so the expected values drop wherever the source
	// wraps.
	for (size_t y = 0; y < 64; ++y)
		for (size_t x = 0; x < 80; ++x) {
			across[y * 80 + x] = uint8_t(x * 37);
			down[y * 80 + x] = uint8_t(y * 11 + 5);
		}
	const Bytes acrossRow{ 11,  58,  111, 164, 209, 14,  62,  115, 168, 210, 18,  65,  119, 171, 211,
			       21,  69,  123, 174, 212, 24,  72,  127, 178, 213, 28,  75,  131, 181, 213,
			       31,  79,  135, 185, 214, 35,  82,  139, 188, 215, 38,  86,  142, 192, 216,
			       42,  89,  146, 195, 217, 45,  93,  150, 199, 218, 48,  96 };
	const Bytes downColumn{ 8,   22,  38,  53,  68,  84,  99,  114, 130, 144, 161, 175,
				190, 207, 221, 237, 134, 10,  27,  41,  57,  73,  87,  104,
				118, 133, 149, 163, 180, 195, 210, 226, 240, 205, 15,  30,
				47,  61,  77,  92,  106, 123, 137, 153, 169, 183 };
	ASSERT_EQ(LocalStorage_BMP::resaleBmp(80, 64, across.data(), 57, 46, small.data()), COS_OK);
	EXPECT_EQ(Bytes(small.begin(), small.begin() + 57), acrossRow);
	// Every source row is the same, so the last output row must match the first.
	EXPECT_EQ(Bytes(small.end() - 57, small.end()), acrossRow);
	ASSERT_EQ(LocalStorage_BMP::resaleBmp(80, 64, down.data(), 57, 46, small.data()), COS_OK);
	// Column 30 of the vertical ramp is checked down all 46 rows.
	for (size_t y = 0; y < 46; ++y)
		EXPECT_EQ(small[y * 57 + 30], downColumn[y]) << y;

	/* A step of 3073 still works; a reduction by more than that is
	 * refused. */
	const Bytes wide(3073, 77);
	Bytes narrow(1024, 0);
	ASSERT_EQ(LocalStorage_BMP::resaleBmp(3073, 1, wide.data(), 1024, 1, narrow.data()), COS_OK);
	EXPECT_EQ(narrow, Bytes(1024, 77));
	// Going from 80 to 20 would need a step of 80 × 1024 / 20 = 4096.
	EXPECT_EQ(LocalStorage_BMP::resaleBmp(80, 64, flat.data(), 20, 46, small.data()), COS_ARGUMENTBAD);
}

} /* namespace */
