/*
 * Round-trip tests for the binary feature codec and its enrolment container. Features are built in
 * memory and written with g3_compress_feature, and some byte streams are written by hand; reading
 * them back with g3_decompress_feature checks byte layouts, value limits, version flags and bounds
 * checks. An 11-byte header is followed by keypoint entries, an optional image and optional mask
 * and uniqueness maps. The enrolment container adds a 40-byte head before its sub-feature records.
 * The writer rejects bad values, and the reader rejects bad data, with -1001 for bad content and
 * -1002 for missing arguments.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "FeatureTestUtil.h"
#include "g3_base.h"
#include "g3_feature_codec.h"

namespace {

using namespace g3test;
using Bytes = std::vector<uint8_t>;

// Writes a feature and copies the buffer into a vector, so the buffer allocated by the writer is
// released right away with KSFree.
Bytes compress(const g3_feature *f, const g3_option *opt)
{
	uint8_t *buf = nullptr;
	int length = 0;
	EXPECT_EQ(g3_compress_feature(f, &buf, &length, opt), 0);
	Bytes out(buf, buf + length);
	KSFree(buf);
	return out;
}

// The feature wraps the reader's output, which is null on failure. The reader's return value is a
// byte count or a negative code, so callers that check consumed length or errors pass used.
Feature decompress(const Bytes &b, const g3_option *opt, int *used = nullptr)
{
	g3_feature *f = nullptr;
	int n = g3_decompress_feature(&f, b.data(), b.size(), opt);
	if (used)
		*used = n;
	return Feature(f);
}

// Compares only the first descLength descriptor bytes, because bytes past the stored length are
// not written, so they cannot be expected to match.
void expectSameKeypoints(const g3_feature *a, const g3_feature *b, int descLength)
{
	ASSERT_EQ(a->keypoint_count, b->keypoint_count);
	for (int i = 0; i < a->keypoint_count; ++i) {
		const g3_keypoint &p = a->keypoints[i], &q = b->keypoints[i];
		EXPECT_EQ(p.x, q.x) << i;
		EXPECT_EQ(p.y, q.y) << i;
		EXPECT_EQ(p.angle, q.angle) << i;
		EXPECT_EQ(p.response, q.response) << i;
		EXPECT_EQ(p.kind, q.kind) << i;
		EXPECT_EQ(p.ref_count, q.ref_count) << i;
		EXPECT_EQ(0, std::memcmp(p.descriptor, q.descriptor, size_t(descLength))) << i;
	}
}

/* One keypoint written out by hand from the field table: x = -1, y = 300,
 * angle 359, response 8191, kind 1, reference count 4, descriptor type 1
 * (21 bytes). */
TEST(G3FeatureCodec, KeypointEntryMatchesTheLayoutBitForBit)
{
	Option opt = optionFor(19);
	Feature f(g3_alloc_features(1));
	f->keypoint_count = 1;
	f->width = 0x0102;
	f->height = 0x0304;
	f->descriptor_type = 1;
	f->percentage = 128;
	f->quality = 5;
	g3_keypoint &k = f->keypoints[0];
	k.x = -1, k.y = 300, k.angle = 359, k.response = 8191, k.kind = 1, k.ref_count = 4;
	for (int i = 0; i < 21; ++i)
		k.descriptor[i] = uint8_t(0xA0 + i);

	// Header bytes in order: 'G', version, keypoint count low/high, width low/high, height
	// low/high, descriptor type, percentage, quality. Each multi-byte field is little-endian, so
	// width 0x0102 is written as 0x02, 0x01.
	Bytes expected = { 'G', 0x02, 0x01, 0x00, 0x02, 0x01, 0x04, 0x03, 0x01, 128, 5, 0xFF, 0x2C, 0x67,
			   /* 0x1FFF | 1<<13 | 1<<14 | 7<<18 | 1<<21 | 1<<22 */ 0xFF, 0x7F, 0x7C, 0x00, 0x04 };
	for (int i = 0; i < 21; ++i)
		expected.push_back(uint8_t(0xA0 + i));
	Bytes got = compress(f.get(), opt.get());
	EXPECT_EQ(got, expected);

	int used = 0;
	Feature back = decompress(expected, opt.get(), &used);
	ASSERT_TRUE(back);
	// The reader must report that it consumed exactly the bytes of the record, so that records can
	// be chained inside a container.
	EXPECT_EQ(used, int(expected.size()));
	expectSameKeypoints(f.get(), back.get(), 21);
	EXPECT_EQ(back->width, 0x0102);
	EXPECT_EQ(back->percentage, 128);
}

TEST(G3FeatureCodec, ExtremeCoordinatesAndAnglesRoundTrip)
{
	Option opt = optionFor(29);
	Feature f = makeFeature(6);
	// The pairs test both ends of the signed 12-bit range, from -2048 to 2047, and values around
	// the byte boundary, such as 255 and -256.
	const int xs[] = { -1, 2047, -2048, 0, 255, -256 };
	const int ys[] = { 300, -2048, 2047, -1, 256, 1 };
	for (int i = 0; i < 6; ++i) {
		f->keypoints[i].x = xs[i];
		f->keypoints[i].y = ys[i];
	}
	f->keypoints[2].angle = 359;
	f->keypoints[3].angle = 256;
	Feature back = decompress(compress(f.get(), opt.get()), opt.get());
	ASSERT_TRUE(back);
	expectSameKeypoints(f.get(), back.get(), 61);
}

TEST(G3FeatureCodec, WriterRefusesValuesTheFormatCannotHold)
{
	Option opt = optionFor(29);
	const struct {
		const char *what;
		void (*spoil)(g3_feature *);
	} cases[] = {
		{ "angle 360", [](g3_feature *f) { f->keypoints[1].angle = 360; } },
		{ "kind 2", [](g3_feature *f) { f->keypoints[0].kind = 2; } },
		{ "x 2048", [](g3_feature *f) { f->keypoints[0].x = 2048; } },
		{ "y -2049", [](g3_feature *f) { f->keypoints[0].y = -2049; } },
		{ "descriptor type 4", [](g3_feature *f) { f->descriptor_type = 4; } },
		{ "percentage 129", [](g3_feature *f) { f->percentage = 129; } },
	};
	for (const auto &c : cases) {
		Feature f = makeFeature(3);
		c.spoil(f.get());
		uint8_t *buf = nullptr;
		int length = 0;
		// Each spoiled field lies one step past its limit: angle 0..359, kind 0..1, x and y
		// -2048..2047, descriptor type up to 3 and percentage up to 128.
		EXPECT_EQ(g3_compress_feature(f.get(), &buf, &length, opt.get()), -1001) << c.what;
		KSFree(buf);
	}
}

TEST(G3FeatureCodec, RevokedKeypointsAreLeftOut)
{
	Option opt = optionFor(19);
	Feature f = makeFeature(3);
	// Angle -1 marks a revoked keypoint, so none of these three is written.
	for (int i = 0; i < 3; ++i)
		f->keypoints[i].angle = -1;
	Bytes b = compress(f.get(), opt.get());
	// Only the 11-byte header is left, with a count of 0 in byte 2.
	EXPECT_EQ(b.size(), 11u);
	EXPECT_EQ(b[2], 0);
	Feature back = decompress(b, opt.get());
	ASSERT_TRUE(back);
	EXPECT_EQ(back->keypoint_count, 0);

	/* Learned descriptors: 8 + 16 bytes per entry whatever the type says. */
	Option ml = optionFor(36);
	Feature two = makeFeature(2);
	// The estimate uses 24 bytes per entry for learned descriptors, so two entries give 11 + 48 =
	// 59.
	EXPECT_EQ(estimate_feature_length(two.get(), ml.get()), 11u + 2 * 24);
}

TEST(G3FeatureCodec, MapsAndImageRoundTripWithTheirLayout)
{
	Option opt = optionFor(29);
	Feature f = makeFeature(2);
	// Descriptor type 0 makes each keypoint entry 8 bytes, which keeps the length arithmetic below
	// simple.
	f->descriptor_type = 0;
	f->width = 3;
	f->height = 2;
	f->image = g3_clone_image(Bytes{ 1, 2, 3, 4, 5, 6 }.data(), 3, 2);
	f->mask_width = 3;
	f->mask_height = 3;
	f->mask_map = G3CAllocByteImage(3, 3);
	f->mask_map[2][2] = 7; /* ninth cell, nonzero */
	f->mask_map[0][1] = 1;
	f->uniqueness_map = G3CAllocByteImage(3, 3);
	for (int c = 0; c < 9; ++c)
		f->uniqueness_map[0][c] = uint8_t(10 + c);

	Bytes b = compress(f.get(), opt.get());
	// The maps start after the 11-byte header, the two 8-byte entries and the 3 x 2 image. The
	// mask then takes a 2-byte size and 2 bit bytes for its 9 cells, and the uniqueness map takes
	// a 2-byte size and 9 raw bytes.
	const size_t maps = 11 + 2 * 8 + 6;
	ASSERT_EQ(b.size(), maps + 2 + 2 + 2 + 9);
	// Base version 2 combined with the image (0x80), mask (0x40) and uniqueness (0x20) flags.
	EXPECT_EQ(b[1], 0x82 | 0x40 | 0x20);
	// Mask size 3 x 3, then the bits: cell 1 gives 0x02 in the first byte, and cell 8 gives 0x01
	// in the second.
	EXPECT_EQ(Bytes(b.begin() + maps, b.begin() + maps + 4), (Bytes{ 3, 3, 0x02, 0x01 }));

	Feature back = decompress(b, opt.get());
	ASSERT_TRUE(back && back->image && back->mask_map && back->uniqueness_map);
	EXPECT_EQ(Bytes(back->image, back->image + 6), (Bytes{ 1, 2, 3, 4, 5, 6 }));
	// The mask is stored as one bit per cell, so the 7 written here reads back as 1.
	EXPECT_EQ(back->mask_map[2][2], 1);
	EXPECT_EQ(back->mask_map[0][1], 1);
	EXPECT_EQ(back->mask_map[0][0], 0);
	EXPECT_EQ(back->uniqueness_map[2][2], 18);
	EXPECT_EQ(back->mask_width, 3);
}

Bytes plainHead(uint8_t version, uint16_t width, uint16_t height)
{
	// Byte 8, descriptor type, is 0, so every entry is 8 bytes. Byte 9 holds a percentage of 50.
	return { 'G', version, 0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8),
		 0, 50, 0 };
}

/* Each map alone: its own flag (mask 0x40, uniqueness 0x20) and length; an
 * 8-cell mask takes one bit byte. */
TEST(G3FeatureCodec, EachMapAloneHasItsFlagAndLength)
{
	Option opt = optionFor(29);
	const struct {
		bool mask;
		int width, height;
		uint8_t version;
		size_t length;
	} cases[] = {
		{ true, 2, 4, 0x42, 11 + 2 + 1 },
		{ true, 3, 3, 0x42, 11 + 2 + 2 },
		{ false, 2, 4, 0x22, 11 + 2 + 8 },
	};
	for (const auto &c : cases) {
		Feature f(g3_alloc_features(0));
		f->descriptor_type = 3;
		f->mask_width = c.width;
		f->mask_height = c.height;
		uint8_t **map = G3CAllocByteImage(c.width, c.height);
		// Setting the last cell forces the writer to cover the whole map, for example the single
		// bit byte of an 8-cell mask.
		map[0][c.width * c.height - 1] = 1;
		(c.mask ? f->mask_map : f->uniqueness_map) = map;
		EXPECT_EQ(estimate_feature_length(f.get(), opt.get()), c.length);
		Bytes b = compress(f.get(), opt.get());
		ASSERT_EQ(b.size(), c.length);
		EXPECT_EQ(b[1], c.version);
		Feature back = decompress(b, opt.get());
		ASSERT_TRUE(back);
		EXPECT_EQ(back->mask_map != nullptr, c.mask);
		EXPECT_EQ(back->uniqueness_map != nullptr, !c.mask);
		EXPECT_EQ(back->mask_width, c.width);
		EXPECT_EQ(back->mask_height, c.height);
	}
}

/* The reader takes up to 4096 keypoint entries (8 bytes each without a
 * descriptor). */
TEST(G3FeatureCodec, ReaderTakesTheLargestKeypointCount)
{
	Option opt = optionFor(19);
	Bytes b = plainHead(0x02, 1, 1);
	b[2] = 0x00;
	b[3] = 0x10;
	// 4096 encoded as 0x00, 0x10 in the count bytes, followed by 4096 zeroed 8-byte entries.
	b.resize(b.size() + 4096 * 8, 0);
	int used = 0;
	Feature f = decompress(b, opt.get(), &used);
	ASSERT_TRUE(f);
	EXPECT_EQ(used, int(b.size()));
	EXPECT_EQ(f->keypoint_count, 4096);
}

TEST(G3FeatureCodec, ReaderVersionRules)
{
	Option opt = optionFor(19);
	/* low nibble 3: an image follows without the flag */
	Bytes withImage = plainHead(0x03, 2, 2);
	withImage.insert(withImage.end(), { 9, 8, 7, 6 });
	int used = 0;
	Feature f = decompress(withImage, opt.get(), &used);
	ASSERT_TRUE(f && f->image);
	// 11 header bytes plus the 2 x 2 image.
	EXPECT_EQ(used, 15);
	EXPECT_EQ(f->image[3], 6);

	// Each version here fails: 0x06, 0x0A and 0x04 have low nibbles the reader does not take, and
	// 0x88 has the image flag with a nibble it refuses.
	for (uint8_t version : { 0x06, 0x0A, 0x04, 0x88 }) {
		Bytes b = plainHead(version, 0, 0);
		EXPECT_EQ(decompress(b, opt.get(), &used), nullptr);
		EXPECT_EQ(used, -1001) << int(version);
	}
	for (uint8_t version : { 0x00, 0x01, 0x12 }) {
		EXPECT_TRUE(decompress(plainHead(version, 0, 0), opt.get())) << int(version);
	}
}

/* Every bound comes from the given length: truncated records, an image or a
 * keypoint count larger than the bytes present, and maps whose headers
 * disagree are all refused. */
TEST(G3FeatureCodec, ReaderRefusesRecordsThatRunPastTheirBytes)
{
	Option opt = optionFor(29);
	Feature f = makeFeature(3);
	f->mask_width = 2;
	f->mask_height = 2;
	f->mask_map = G3CAllocByteImage(2, 2);
	f->uniqueness_map = G3CAllocByteImage(2, 2);
	Bytes full = compress(f.get(), opt.get());
	// Every proper prefix, down to an empty buffer, must fail with a negative code and never be
	// read past its end.
	for (size_t cut = 0; cut < full.size(); ++cut) {
		Bytes prefix(full.begin(), full.begin() + cut);
		int used = 0;
		EXPECT_EQ(decompress(prefix, opt.get(), &used), nullptr) << cut;
		EXPECT_LT(used, 0) << cut;
	}

	// The image flag announces 16,000,000 bytes, but only 100 follow.
	Bytes bigImage = plainHead(0x82, 4000, 4000);
	bigImage.resize(bigImage.size() + 100);
	int used = 0;
	EXPECT_EQ(decompress(bigImage, opt.get(), &used), nullptr);
	EXPECT_EQ(used, -1001);

	Bytes manyKeypoints = plainHead(0x02, 1, 1);
	manyKeypoints[2] = 0x00;
	manyKeypoints[3] = 0x10; /* 4096 entries announced, none present */
	EXPECT_EQ(decompress(manyKeypoints, opt.get(), &used), nullptr);
	EXPECT_EQ(used, -1001);
	manyKeypoints[3] = 0x11; /* 4352: above the limit */
	EXPECT_EQ(decompress(manyKeypoints, opt.get(), &used), nullptr);
	EXPECT_EQ(used, -1001);

	Bytes mismatch = full;
	// The uniqueness map of 2 x 2 takes the last 4 bytes, so its width byte sits 6 bytes from the
	// end.
	const size_t uniquenessHead = full.size() - 4 - 2;
	ASSERT_EQ(mismatch[uniquenessHead], 2);
	mismatch[uniquenessHead] = 1; /* 1 x 2 against the mask's 2 x 2 */
	// Dropping 2 bytes makes the length fit a 1 x 2 map, so only the size mismatch with the mask
	// can cause the rejection.
	mismatch.resize(mismatch.size() - 2);
	EXPECT_EQ(decompress(mismatch, opt.get(), &used), nullptr);
	EXPECT_EQ(used, -1001);

	Bytes badAngle = plainHead(0x02, 1, 1);
	badAngle[2] = 1;
	// One keypoint entry for descriptor type 0, written from the header's byte 8, followed by
	// zeroed bytes.
	Bytes entry(8 + 61, 0);
	entry[2] = 0x68;	/* 360 with bit 8 */
	entry[4] = 0x20;	/* bit 13 */
	badAngle.insert(badAngle.end(), entry.begin(), entry.end());
	// The entry's angle is 360, which the writer refuses too, so the reader must not accept it
	// either.
	EXPECT_EQ(decompress(badAngle, opt.get(), &used), nullptr);
	EXPECT_EQ(used, -1001);

	g3_feature *out = nullptr;
	EXPECT_EQ(g3_decompress_feature(nullptr, full.data(), full.size(), opt.get()), -1002);
	EXPECT_EQ(g3_decompress_feature(&out, nullptr, 10, opt.get()), -1002);
}

g3test::Enroll enrolled(std::vector<int> keypointCounts)
{
	// makeFeature's second argument is the record index, so each sub-feature gets distinct
	// keypoints.
	Enroll e(g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES));
	for (size_t i = 0; i < keypointCounts.size(); ++i)
		e->features[i] = makeFeature(keypointCounts[i], int(i)).release();
	e->feature_count = int(keypointCounts.size());
	e->attribute = 0x5A;
	return e;
}

TEST(G3EnrollCodec, ContainerKeepsSubFeaturesWithEnoughKeypoints)
{
	Option opt = optionFor(29); /* at least 6 keypoints */
	Enroll e = enrolled({ 7, 5, 9 });
	int length = 0;
	// A null buffer asks only for the length the container would need.
	ASSERT_EQ(g3_compress_enroll_feature(e.get(), nullptr, &length, opt.get()), 0);
	const size_t first = estimate_feature_length(e->features[0], opt.get());
	const size_t third = estimate_feature_length(e->features[2], opt.get());
	// The middle record, with 5 keypoints, falls below the minimum of 6 and is left out.
	EXPECT_EQ(size_t(length), 40 + first + third);

	uint8_t *buf = nullptr;
	ASSERT_EQ(g3_compress_enroll_feature(e.get(), &buf, &length, opt.get()), 0);
	Bytes b(buf, buf + length);
	KSFree(buf);
	// The 40-byte head holds 'E', version 2, the kept record count of 2, and the attribute at byte
	// 13. All other bytes are zero.
	Bytes head = { 'E', 2, 2, 0 };
	head.resize(40, 0);
	head[13] = 0x5A;
	EXPECT_EQ(Bytes(b.begin(), b.begin() + 40), head);

	Enroll back(g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES));
	ASSERT_EQ(g3_decompress_enroll_feature(back.get(), b.data(), b.size(), opt.get()), 0);
	EXPECT_EQ(back->feature_count, 2);
	EXPECT_EQ(back->attribute, 0x5A);
	// The third input record becomes the second stored record once the weak record is dropped.
	expectSameKeypoints(e->features[2], back->features[1], 61);
}

/* A sub-feature with exactly opt_min_keypoints (6 for type 29) valid
 * keypoints is kept. */
TEST(G3EnrollCodec, SubFeatureAtTheMinimumIsKept)
{
	Option opt = optionFor(29);
	Enroll e = enrolled({ 6, 5 });
	int length = 0;
	ASSERT_EQ(g3_compress_enroll_feature(e.get(), nullptr, &length, opt.get()), 0);
	EXPECT_EQ(size_t(length), 40 + estimate_feature_length(e->features[0], opt.get()));
	uint8_t *buf = nullptr;
	ASSERT_EQ(g3_compress_enroll_feature(e.get(), &buf, &length, opt.get()), 0);
	Bytes b(buf, buf + length);
	KSFree(buf);
	EXPECT_EQ(b[2], 1);
	// The first sub-feature record starts right after the 40-byte head.
	EXPECT_EQ(b[40], 'G');
}

/* 64 records are read; a container announcing 65 is refused. */
TEST(G3EnrollCodec, ReaderTakesAtMost64Records)
{
	Option opt = optionFor(19);
	for (int k : { 64, 65 }) {
		Bytes c = { 'E', 2, uint8_t(k), 0 };
		c.resize(40, 0);
		for (int i = 0; i < k; ++i) {
			const Bytes record = plainHead(0x02, 0, 0);
			c.insert(c.end(), record.begin(), record.end());
		}
		Enroll e(g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES));
		EXPECT_EQ(g3_decompress_enroll_feature(e.get(), c.data(), c.size(), opt.get()), k == 64 ? 0 : -1001) << k;
		if (k == 64) {
			EXPECT_EQ(e->feature_count, 64);
		}
	}
}

TEST(G3EnrollCodec, ReaderRefusesBadContainers)
{
	Option opt = optionFor(19);
	Enroll e = enrolled({ 6, 6 });
	uint8_t *buf = nullptr;
	int length = 0;
	ASSERT_EQ(g3_compress_enroll_feature(e.get(), &buf, &length, opt.get()), 0);
	Bytes good(buf, buf + length);
	KSFree(buf);

	Bytes secondBad = good;
	// Overwrites the 'G' that starts the second record.
	secondBad[40 + estimate_feature_length(e->features[0], opt.get())] = 'X';
	Enroll back(g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES));
	EXPECT_EQ(g3_decompress_enroll_feature(back.get(), secondBad.data(), secondBad.size(), opt.get()), -1001);
	// After the failure the first slot is null even though that record was valid, and
	// feature_count stays 2.
	EXPECT_EQ(back->features[0], nullptr);
	EXPECT_EQ(back->feature_count, 2);

	for (size_t cut = 0; cut < good.size(); cut += 7) {
		Bytes prefix(good.begin(), good.begin() + cut);
		Enroll again(g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES));
		EXPECT_LT(g3_decompress_enroll_feature(again.get(), prefix.data(), prefix.size(), opt.get()), 0)
			<< cut;
		// The failed read may leave a count whose slots are null, so it is zeroed before the
		// Enroll is destroyed.
		again->feature_count = 0;
	}
	back->feature_count = 0;

	/* Nothing reaches the minimum: 40-byte container with k = 0, refused on
	 * reading. */
	Enroll weak = enrolled({ 2, 3 });
	ASSERT_EQ(g3_compress_enroll_feature(weak.get(), &buf, &length, opt.get()), 0);
	Bytes empty(buf, buf + length);
	KSFree(buf);
	EXPECT_EQ(empty.size(), 40u);
	Enroll none(g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES));
	// A container that announces zero records is refused, even though the writer produced it.
	EXPECT_EQ(g3_decompress_enroll_feature(none.get(), empty.data(), empty.size(), opt.get()), -1001);

	Enroll tooMany(g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES));
	tooMany->feature_count = 65;
	EXPECT_EQ(g3_compress_enroll_feature(tooMany.get(), nullptr, &length, opt.get()), -1001);
	// A count that covers a null slot is rejected like a count above 64.
	tooMany->feature_count = 1; /* its slot is null */
	EXPECT_EQ(g3_compress_enroll_feature(tooMany.get(), nullptr, &length, opt.get()), -1001);
	tooMany->feature_count = 0;
	EXPECT_EQ(g3_compress_enroll_feature(nullptr, nullptr, &length, opt.get()), -1002);
}

} // namespace
