/*
 * Checks ByteReader and ByteWriter as bounded cursors over a fixed byte range. A read or write
 * either completes whole and advances, or returns false. In the cases checked, a refused read
 * leaves the position and the output alone, and a refused write leaves the size alone. Big-endian
 * and little-endian calls share one position, and lengths are checked so that no huge value can
 * wrap the offset.
 */
#include <gtest/gtest.h>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

using cosapi::ByteReader;
using cosapi::ByteWriter;

namespace {

TEST(ByteReader, ReadsInOrderAndRefusesPastTheEnd)
{
	const uint8_t data[] = { 0x12, 0x34, 0x56, 0x78, 0x9a };
	ByteReader r(data, sizeof(data));
	uint16_t v16 = 0;
	// Over 12 34 56 78 9a, be16 takes 12 34 as 0x1234, and le16 then takes 56 78 as 0x7856, which
	// leaves the cursor at offset 4.
	ASSERT_TRUE(r.be16(v16));
	EXPECT_EQ(v16, 0x1234);
	uint16_t le = 0;
	ASSERT_TRUE(r.le16(le));
	EXPECT_EQ(le, 0x7856);
	uint32_t v32 = 0xdeadbeef;
	// Only one byte is left at offset 4, so a four-byte read cannot fit.
	EXPECT_FALSE(r.be32(v32));
	EXPECT_EQ(v32, 0xdeadbeefu) << "a failed read leaves the output alone";
	EXPECT_EQ(r.offset(), 4u) << "a failed read does not move";
	uint8_t b[2];
	// With one byte left, a two-byte copy is refused, while a one-byte copy takes 0x9a and reaches
	// the end.
	EXPECT_FALSE(r.bytes(b, 2));
	EXPECT_TRUE(r.bytes(b, 1));
	EXPECT_EQ(b[0], 0x9a);
	EXPECT_TRUE(r.atEnd());
	uint8_t x;
	EXPECT_FALSE(r.u8(x));
	EXPECT_FALSE(r.skip(1));
	// A zero-length skip succeeds even at the end.
	EXPECT_TRUE(r.skip(0));
}

TEST(ByteReader, HugeLengthsDoNotWrap)
{
	const uint8_t data[] = { 1, 2, 3 };
	ByteReader r(data, sizeof(data));
	ASSERT_TRUE(r.skip(1));
	const uint8_t *p = nullptr;
	// After skip(1), adding SIZE_MAX to offset 1 would overflow size_t, so both calls must be
	// refused and not wrap around the bound.
	EXPECT_FALSE(r.view(SIZE_MAX, p));
	EXPECT_FALSE(r.skip(SIZE_MAX));
	// Seek accepts any position up to the size, so 3 (the end) is allowed and 4 is not.
	EXPECT_FALSE(r.seek(4));
	EXPECT_TRUE(r.seek(3));
	// Null data with a nonzero length gives an empty reader.
	ByteReader empty(nullptr, 10);
	EXPECT_EQ(empty.size(), 0u);
}

TEST(ByteWriter, RefusesWhatDoesNotFit)
{
	uint8_t buf[5] = {};
	ByteWriter w(buf, sizeof(buf));
	// be16 writes AB CD and le16 writes 34 12, so the size becomes 4 and a further two-byte write
	// cannot fit in 5.
	ASSERT_TRUE(w.be16(0xABCD));
	ASSERT_TRUE(w.le16(0x1234));
	EXPECT_FALSE(w.be16(0xFFFF));
	EXPECT_EQ(w.size(), 4u);
	EXPECT_TRUE(w.u8(0x77));
	EXPECT_FALSE(w.u8(0));
	// Patching at index 1 overwrites CD 34 with 01 02, giving AB 01 02 12 77; a patch at 4 would
	// need bytes 4 and 5 and is refused.
	EXPECT_TRUE(w.patchBe16(1, 0x0102));
	EXPECT_FALSE(w.patchBe16(4, 0x0102));
	const uint8_t want[] = { 0xAB, 0x01, 0x02, 0x12, 0x77 };
	EXPECT_EQ(std::memcmp(buf, want, 5), 0);
}

TEST(ByteWriter, EmptyWritesIntoNoBufferAreFine)
{
	/* A writer over no memory: zero-length writes succeed and pass no null
	 * pointer on to memcpy or memset; anything longer is refused. */
	ByteWriter w(nullptr, 16);
	EXPECT_EQ(w.capacity(), 0u);
	EXPECT_TRUE(w.fill(0xAA, 0));
	EXPECT_TRUE(w.bytes(nullptr, 0));
	EXPECT_FALSE(w.fill(0xAA, 1));
	EXPECT_EQ(w.size(), 0u);

	uint8_t buf[3] = { 1, 2, 3 };
	ByteWriter full(buf, sizeof(buf));
	EXPECT_TRUE(full.fill(0xEE, 3));
	EXPECT_TRUE(full.fill(0x00, 0));
	EXPECT_FALSE(full.fill(0x00, 1));
	const uint8_t want[] = { 0xEE, 0xEE, 0xEE };
	EXPECT_EQ(std::memcmp(buf, want, 3), 0);
}

} /* namespace */
