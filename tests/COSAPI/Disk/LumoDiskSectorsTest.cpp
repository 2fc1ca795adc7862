/* The Lumo-family sector readers on literal sectors: the version word, the
 * partition table, the disk information and the module image scan. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COSAPI/Disk/LumoDiskSectors.h"

namespace {

using Bytes = LumoDiskSectors::Bytes;

// Copies the string's characters into a byte vector without a terminator.
Bytes text(const std::string &s)
{
	return Bytes(s.begin(), s.end());
}

TEST(LumoDiskSectors, VersionWordFromTheTag)
{
	const struct {
		const char *text;
		COSRet ret;
		unsigned char word[4];
	} cases[] = {
		{ "LUMO-v3.07", COS_OK, { 3, 0, 0, 7 } },
		{ "A-v1x29-v9.99", COS_OK, { 1, 0, 2, 9 } }, /* the first tag counts */
		{ "v3.07", COS_RECEIVE_DATA_INVALID, {} },
		{ "X-v3.0", COS_RECEIVE_DATA_INVALID, {} },  /* ends too early */
		{ "X-vA.07", COS_RECEIVE_DATA_INVALID, {} }, /* not a digit */
		{ "", COS_RECEIVE_DATA_INVALID, {} },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		// Preset to 0xEE. Only successful cases compare the word.
		unsigned char word[4] = { 0xEE, 0xEE, 0xEE, 0xEE };
		ASSERT_EQ(LumoDiskSectors::parseVersion(text(c.text), word), c.ret);
		if (c.ret == COS_OK) {
			EXPECT_EQ(Bytes(word, word + 4), Bytes(c.word, c.word + 4));
		}
	}
}

TEST(LumoDiskSectors, PartitionEntriesAreBigEndianAndStayInTheSector)
{
	Bytes sector(512, 0x00);
	// The entry count sits at byte 7, and entries start at byte 8.
	sector[7] = 1;
	const Bytes entry = { 0x00, 0x00, 0x08, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x24 };
	std::copy(entry.begin(), entry.end(), sector.begin() + 8);
	sector[8 + 12 + 15] = 0x5C;
	std::vector<_LumoUSBDevLunInfo> entries;
	ASSERT_EQ(LumoDiskSectors::parseTable(sector, entries), COS_OK);
	ASSERT_EQ(entries.size(), 1u);
	// Entry fields are big-endian: start 00000800, size 00010000, then attribute 00000024,
	// followed by 16 more bytes. Each entry is 28 bytes.
	EXPECT_EQ(entries[0].first, 0x800u);
	EXPECT_EQ(entries[0].second, 0x10000u);
	EXPECT_EQ(entries[0].attribute, 0x24u);
	EXPECT_EQ(entries[0].rest[15], 0x5C);

	/* 18 entries end at byte 512; 19 would not. */
	sector[7] = 18;
	// 8 + 18 × 28 = 512, so 18 entries fit exactly and 19 overrun the sector. A 7-byte sector
	// lacks even the header.
	EXPECT_EQ(LumoDiskSectors::parseTable(sector, entries), COS_OK);
	sector[7] = 19;
	EXPECT_EQ(LumoDiskSectors::parseTable(sector, entries), COS_RECEIVE_DATA_INVALID);
	EXPECT_EQ(LumoDiskSectors::parseTable(Bytes(7, 0), entries), COS_RECEIVE_DATA_INVALID);
}

TEST(LumoDiskSectors, DiskInformationNeedsItsWholeLength)
{
	Bytes sector = { 0x02, 0x01, 0x04, 0x03 };
	const std::string texts = "ABCDEFGH" "0123456789abcdef" "ZYXWVUTSRQPONMLKJIHG";
	sector.insert(sector.end(), texts.begin(), texts.end());
	_Lumo_DiskInfo info{};
	ASSERT_EQ(LumoDiskSectors::parseDiskInfo(sector, info), COS_OK);
	// The two values are little-endian 16-bit: 02 01 gives 0x0102. The texts are 8, 16 and 20
	// bytes, for 48 bytes in all.
	EXPECT_EQ(info.firstValue, 0x0102);
	EXPECT_EQ(info.secondValue, 0x0304);
	EXPECT_STREQ(info.firstText, "ABCDEFGH");
	EXPECT_STREQ(info.secondText, "0123456789abcdef");
	EXPECT_STREQ(info.thirdText, "ZYXWVUTSRQPONMLKJIHG");
	sector.pop_back();
	EXPECT_EQ(LumoDiskSectors::parseDiskInfo(sector, info), COS_RECEIVE_DATA_INVALID);
}

TEST(LumoDiskSectors, ImageBlocksTileTheImage)
{
	// Each block length is 8 plus the big-endian value in header bytes 6 and 7: 0x0002 gives 10,
	// and 0x0000 gives 8.
	const Bytes image = { 1, 1, 1, 1, 1, 1, 0x00, 0x02, 0xAA, 0xBB,
			      2, 2, 2, 2, 2, 2, 0x00, 0x00 };
	std::vector<LumoDiskSectors::ImageBlock> blocks;
	ASSERT_EQ(LumoDiskSectors::scanImage(image.data(), image.size(), blocks), COS_OK);
	ASSERT_EQ(blocks.size(), 2u);
	EXPECT_EQ(blocks[0].offset, 0u);
	EXPECT_EQ(blocks[0].length, 10u);
	EXPECT_EQ(blocks[1].offset, 10u);
	EXPECT_EQ(blocks[1].length, 8u);
	// Dropping one byte leaves the last block incomplete. A zero length is a bad argument.
	EXPECT_EQ(LumoDiskSectors::scanImage(image.data(), image.size() - 1, blocks),
		  COS_IN_DATA_INVALID);
	EXPECT_EQ(LumoDiskSectors::scanImage(image.data(), 0, blocks), COS_ARGUMENTBAD);
	/* 496 payload bytes make a 504-byte block, the most one sector takes. */
	Bytes big(8 + 497, 0x00);
	big[6] = 0x01;
	big[7] = 0xF1;
	// 0x01F1 is 497 payload bytes, or 505 in the block, which is too long. 0x01F0 is 496, or 504,
	// which is accepted.
	EXPECT_EQ(LumoDiskSectors::scanImage(big.data(), big.size(), blocks), COS_DATA_LEN_ERROR);
	big.pop_back();
	big[7] = 0xF0;
	EXPECT_EQ(LumoDiskSectors::scanImage(big.data(), big.size(), blocks), COS_OK);
}

} /* namespace */
