/* The readers of the command-list images and the 7361 ROM frames, on
 * literal bytes. */
#include <gtest/gtest.h>

#include "COSAPI/DeviceAPI/Loader/LoaderPacketImage.h"
#include "COSAPI/DeviceAPI/Loader/LoaderRecordImage.h"
#include "COSAPI/DeviceAPI/Loader/RWBTextImage.h"
#include "COSAPI/DeviceAPI/Loader/Rom7361Frame.h"
#include "COSAPI/DeviceAPI/loader/LoaderTestSupport.h"

namespace {

using namespace loadertest;
using namespace cosapi::loader;

// The record image is read one record at a time: four header bytes CLA INS P1 P2, one more byte, a
// two-byte big-endian Lc, then Lc data bytes. check validates the whole image before next is used.
TEST(CommandImages, RecordsAndTheirBounds)
{
	// The first record is 4 + 1 + 2 + 3 = 10 bytes. The second has Lc 0, so it is 7 bytes. The
	// byte after P2 is 00 in one record and 5A in the other, and both records read.
	const Bytes image = hex("84D60102 00 0300 AABBCC  80E80000 5A 0000");
	LoaderRecordImage records(image.data(), image.size());
	ASSERT_EQ(records.check(), COS_OK);
	LoaderRecord r;
	ASSERT_EQ(records.next(r), COS_OK);
	EXPECT_EQ(r.cla, 0x84);
	EXPECT_EQ(r.ins, 0xD6);
	EXPECT_EQ(r.p1, 0x01);
	EXPECT_EQ(r.p2, 0x02);
	EXPECT_EQ(r.lc, 3);
	EXPECT_EQ(Bytes(r.data, r.data + r.lc), hex("AABBCC"));
	EXPECT_EQ(r.length, 10u);
	ASSERT_EQ(records.next(r), COS_OK);
	EXPECT_EQ(r.lc, 0);
	EXPECT_EQ(r.length, 7u);
	// atEnd turns true once next has consumed the last byte of the image.
	EXPECT_TRUE(records.atEnd());

	/* A record that runs past the image, a header cut short, and a record
	 * the carrying frame cannot hold. */
	for (const char *broken : { "84D60102 00 0400 AABBCC", "84D60102 00 03", "84" }) {
		SCOPED_TRACE(broken);
		const Bytes b = hex(broken);
		LoaderRecordImage bad(b.data(), b.size());
		EXPECT_EQ(bad.check(), COS_ARGUMENTBAD);
		EXPECT_EQ(bad.next(r), COS_ARGUMENTBAD);
		// A broken image makes next fail with the same code, and the read position stays at 0.
		EXPECT_EQ(bad.offset(), 0u);
	}
	// With a limit of 9, the 10-byte first record is too long, which gives a length error rather
	// than a bad argument.
	EXPECT_EQ(LoaderRecordImage(image.data(), image.size()).check(9), COS_DATA_LEN_ERROR);
	// A null image passes check even with a non-zero length.
	EXPECT_EQ(LoaderRecordImage(nullptr, 5).check(), COS_OK);
}

TEST(CommandImages, PacketsAndTheirBounds)
{
	// A packet is EF01, four address bytes, a two-byte big-endian L that counts the command byte
	// and data, then two CRC bytes. The first packet is 6 + 2 + 3 + 2 = 13 bytes with data 7879.
	const Bytes image = hex("EF01AABBCCDD 0003 31 7879 1234  EF0100000000 0001 33 0000");
	LoaderPacketImage packets(image.data(), image.size());
	ASSERT_EQ(packets.check(), COS_OK);
	// count walks the whole image without moving the position that next reads from, so the first
	// packet still comes next.
	EXPECT_EQ(packets.count(), 2u);
	LoaderPacket p;
	ASSERT_EQ(packets.next(p), COS_OK);
	EXPECT_EQ(p.command, 0x31);
	EXPECT_EQ(Bytes(p.data, p.data + p.dataLength), hex("7879"));
	EXPECT_EQ(p.length, 13u);
	ASSERT_EQ(packets.next(p), COS_OK);
	EXPECT_EQ(p.command, 0x33);
	EXPECT_EQ(p.dataLength, 0u);
	EXPECT_TRUE(packets.atEnd());

	/* No command byte (L = 0), the CRC missing, the body cut short. */
	for (const char *broken : { "EF01AABBCCDD 0000 1234", "EF01AABBCCDD 0001 33 00",
				    "EF01AABBCCDD 0005 31 78" }) {
		SCOPED_TRACE(broken);
		const Bytes b = hex(broken);
		EXPECT_EQ(LoaderPacketImage(b.data(), b.size()).check(), COS_ARGUMENTBAD);
	}
}

TEST(CommandImages, TextLines)
{
	// Each U line yields its text after the U, up to the newline. The X line ends the list, so U03
	// after it is never returned, even though check accepts the image.
	const Bytes image = textBytes("U0102\nU\nXrest\nU03\n");
	RWBTextImage lines(image.data(), image.size());
	ASSERT_EQ(lines.check(), COS_OK);
	std::vector<std::string> texts;
	for (;;) {
		bool end = false;
		const unsigned char *text = nullptr;
		size_t length = 0;
		ASSERT_EQ(lines.next(end, text, length), COS_OK);
		if (end)
			break;
		texts.emplace_back(reinterpret_cast<const char *>(text), length);
	}
	EXPECT_EQ(texts, (std::vector<std::string>{ "0102", "" }));

	// Every U line needs its closing newline, including the last one.
	for (const char *broken : { "U01\nU02", "U", "U01\nU" }) {
		SCOPED_TRACE(broken);
		const Bytes b = textBytes(broken);
		EXPECT_EQ(RWBTextImage(b.data(), b.size()).check(), COS_ARGUMENTBAD);
	}
	/* A line over the line buffer is refused, not cut. */
	Bytes longLine = textBytes("U");
	// The text after U is 102399 digits here and check refuses it. With one digit removed, the
	// 102398-digit line passes.
	longLine.insert(longLine.end(), 102399, '0');
	longLine.push_back('\n');
	EXPECT_EQ(RWBTextImage(longLine.data(), longLine.size()).check(), COS_ARGUMENTBAD);
	longLine.erase(longLine.begin() + 1);
	EXPECT_EQ(RWBTextImage(longLine.data(), longLine.size()).check(), COS_OK);
}

TEST(CommandImages, Rom7361Frames)
{
	using namespace cosapi::rom7361;
	std::vector<unsigned char> frame;
	// A frame is 52, the command, a two-byte big-endian address and a two-byte big-endian length,
	// then the data. With no data, the length field is the 36 passed in, that is 0024.
	ASSERT_EQ(compose_cmd(0x14, 0, 36, nullptr, 0, frame), COS_OK);
	EXPECT_EQ(Bytes(frame.begin(), frame.end()), hex("52 14 0000 0024"));
	const Bytes data = hex("01020304");
	// With data present, the length field carries the data size, 4, even though 0 was passed.
	ASSERT_EQ(compose_cmd(0x42, 0x1000, 0, data.data(), data.size(), frame), COS_OK);
	EXPECT_EQ(Bytes(frame.begin(), frame.end()), hex("52 42 1000 0004 01020304"));
	const Bytes big(0x10000, 0);
	// 0x10000 bytes cannot fit a two-byte length field, whose largest value is FFFF.
	EXPECT_EQ(compose_cmd(0x45, 0, 0, big.data(), big.size(), frame), COS_DATA_LEN_ERROR);

	const unsigned char *body = nullptr;
	size_t length = 0;
	// The reply is two leading bytes, a two-byte big-endian length of 3, then the body. body
	// points into the reply, and the trailing FF beyond the length is left out.
	const Bytes reply = hex("0000 0003 414243 FF");
	ASSERT_EQ(parse_cmd_recv(reply.data(), reply.size(), body, length), COS_OK);
	EXPECT_EQ(Bytes(body, body + length), hex("414243"));
	/* Fewer than 4 bytes, or a length beyond what arrived. */
	for (const char *broken : { "000000", "0000 0004 414243" }) {
		SCOPED_TRACE(broken);
		const Bytes b = hex(broken);
		EXPECT_EQ(parse_cmd_recv(b.data(), b.size(), body, length), COS_RECEIVE_DATA_INVALID);
	}
}

} /* namespace */
