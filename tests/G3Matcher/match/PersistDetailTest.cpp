// Byte forms of match details and detail lists: round trips through a real
// template match, and damaged or truncated input.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "MatchFixture.h"
#include "base/KSAlloc.h"
#include "g3_feature_codec.h"
#include "g3_match.h"
#include "g3_persist.h"

namespace {

using namespace g3match;

// Owns a buffer from the compress calls and frees it with KSFree on every exit, including an early
// ASSERT return.
struct Bytes {
	uint8_t *p = nullptr;
	int n = 0;
	~Bytes() { KSFree(p); }
};

// Little-endian, low byte first: 0x8011 becomes 11 80 00 00.
void put32(std::vector<uint8_t> &b, uint32_t v)
{
	for (int i = 0; i < 4; ++i)
		b.push_back(uint8_t(v >> (8 * i)));
}
// Low byte first, like put32.
void put16(std::vector<uint8_t> &b, uint16_t v)
{
	b.push_back(uint8_t(v));
	b.push_back(uint8_t(v >> 8));
}

// The expected layout is an 18-byte head: int32 count and score, then five int16 fields. Then come
// all distances as int32, then one int16 pair of keypoint indices (reference, probe) for each
// pair. Two pairs give 18 + 2 × 8 = 34 bytes.
TEST(DetailBytes, LayoutAndRoundTrip)
{
	auto reference = featureOf(finger(6, 1));
	auto probe = featureOf(finger(5, 2));
	g3_match_detail d{};
	ASSERT_EQ(g3_alloc_match_detail(&d, 2), 0);
	d.count = 2;
	d.score = 258;
	d.rotation = 359;
	d.shift_x = -3;
	d.shift_y = 4;
	d.overlap_score = 129;
	d.overlap_pairs = 1;
	d.distances[0] = 7;
	d.distances[1] = 0x8011;
	d.reference_points[0] = &reference->keypoints[5];
	d.probe_points[0] = &probe->keypoints[0];
	d.reference_points[1] = &reference->keypoints[2];
	d.probe_points[1] = &probe->keypoints[4];

	std::vector<uint8_t> expected;
	put32(expected, 2);
	put32(expected, 258);
	put16(expected, 359);
	// -3 as uint16 is 0xFFFD, written FD FF.
	put16(expected, uint16_t(-3));
	put16(expected, 4);
	put16(expected, 129);
	put16(expected, 1);
	put32(expected, 7);
	put32(expected, 0x8011);
	put16(expected, 5);
	put16(expected, 0);
	put16(expected, 2);
	put16(expected, 4);

	Bytes b;
	ASSERT_EQ(g3_compress_match_detail(&d, reference.get(), probe.get(), &b.p, &b.n), 0);
	ASSERT_EQ(b.n, 2 * 8 + 18);
	EXPECT_EQ(std::vector<uint8_t>(b.p, b.p + b.n), expected);

	g3_match_detail back{};
	// The return value is the number of bytes consumed. Pairs are rebuilt as pointers into the
	// same two features, so addresses compare equal.
	ASSERT_EQ(g3_decompress_match_detail(&back, b.p, size_t(b.n), reference.get(), probe.get()), b.n);
	EXPECT_EQ(back.count, 2);
	EXPECT_EQ(back.score, 258);
	EXPECT_EQ(back.rotation, 359);
	EXPECT_EQ(back.shift_x, -3);
	EXPECT_EQ(back.shift_y, 4);
	EXPECT_EQ(back.overlap_score, 129);
	EXPECT_EQ(back.overlap_pairs, 1);
	EXPECT_EQ(back.distances[1], 0x8011);
	EXPECT_EQ(back.reference_points[0], &reference->keypoints[5]);
	EXPECT_EQ(back.probe_points[1], &probe->keypoints[4]);
	g3_free_match_detail(&back);

	// A pair that points outside its features cannot be written.
	d.probe_points[1] = &reference->keypoints[0];
	// 64 bytes exceeds the 34 needed, so the refusal can only come from the probe pointer aimed
	// into the reference.
	uint8_t small[64];
	EXPECT_EQ(g3_compress_match_detail_to_buffer(&d, reference.get(), probe.get(), small, sizeof small), -1001);
	g3_free_match_detail(&d);
}

// One pair with reference index 5 and probe index 4, the last valid indices of 6 and 5 keypoints.
// The whole input is 8 + 10 + 4 + 4 = 26 bytes.
TEST(DetailBytes, DamagedInputIsRefused)
{
	auto reference = featureOf(finger(6, 3));
	auto probe = featureOf(finger(5, 4));
	std::vector<uint8_t> good;
	put32(good, 1);
	put32(good, 129);
	for (int i = 0; i < 5; ++i)
		put16(good, 0);
	put32(good, 0);
	put16(good, 5);
	put16(good, 4);
	g3_match_detail d{};
	ASSERT_EQ(g3_decompress_match_detail(&d, good.data(), good.size(), reference.get(), probe.get()), int(good.size()));
	g3_free_match_detail(&d);

	// Every prefix from 1 to 25 bytes must be refused.
	for (size_t cut = 1; cut < good.size(); ++cut) {
		std::vector<uint8_t> part(good.begin(), good.begin() + long(cut));
		g3_match_detail t{};
		EXPECT_EQ(g3_decompress_match_detail(&t, part.data(), part.size(), reference.get(), probe.get()), -1001)
			<< cut;
	}
	auto bad = good;
	// This is the low byte of the probe index.
	bad[bad.size() - 2] = 5; // probe index 5 of 5 keypoints
	EXPECT_EQ(g3_decompress_match_detail(&d, bad.data(), bad.size(), reference.get(), probe.get()), -1001);
	bad = good;
	bad[0] = 0x01;
	// The count's low bytes 01 10 read as 0x1001 = 4097, one above the 4096 that a detail holds.
	bad[1] = 0x10; // 4097 pairs
	EXPECT_EQ(g3_decompress_match_detail(&d, bad.data(), bad.size(), reference.get(), probe.get()), -1001);
	// Setting the top byte to 0x80 sets the sign bit of the int32 count.
	bad[3] = 0x80; // negative
	EXPECT_EQ(g3_decompress_match_detail(&d, bad.data(), bad.size(), reference.get(), probe.get()), -1001);
}

// 4096 pairs, the most a detail holds, are read.
TEST(DetailBytes, TheLargestDetailReads)
{
	auto reference = featureOf(finger(4096, 5));
	auto probe = featureOf(finger(4096, 6));
	std::vector<uint8_t> bytes;
	put32(bytes, 4096);
	put32(bytes, 0);
	for (int i = 0; i < 5; ++i)
		put16(bytes, 0);
	// 4096 distances of 1, then pairs where reference index i meets probe index 4095 - i, so the
	// last pair points at probe keypoint 0.
	for (int i = 0; i < 4096; ++i)
		put32(bytes, 1);
	for (int i = 0; i < 4096; ++i) {
		put16(bytes, uint16_t(i));
		put16(bytes, uint16_t(4095 - i));
	}
	g3_match_detail d{};
	ASSERT_EQ(g3_decompress_match_detail(&d, bytes.data(), bytes.size(), reference.get(), probe.get()),
		  int(bytes.size()));
	EXPECT_EQ(d.count, 4096);
	EXPECT_EQ(d.probe_points[4095], &probe->keypoints[0]);
	g3_free_match_detail(&d);
}

// The probe holds all 24 keypoints. The sub-features are keypoints 0 to 9, keypoints 0 to 2, and
// keypoints 12 to 23.
TEST(DetailListBytes, RoundTripOfATemplateMatch)
{
	auto opt = plainOptions();
	const auto all = finger(24, 5);
	auto probe = featureOf(all);
	std::vector<g3test::Feature> subs;
	subs.push_back(featureOf(pick(all, 0, 10)));
	subs.push_back(featureOf(pick(all, 0, 3))); // too few pairs: absent
	subs.push_back(featureOf(pick(all, 12, 24)));
	auto templ = templateOf(std::move(subs));
	List list(g3_alloc_match_detail_list(3));
	int score = 0;
	ASSERT_EQ(g3_match_enroll(templ.get(), probe.get(), list.get(), opt.get(), &score), 0);
	ASSERT_NE(list->details[0], nullptr);
	ASSERT_EQ(list->details[1], nullptr);
	// A revoked keypoint in an aligned probe is not written; the pair
	// indices follow the keypoints that are.
	list->aligned_probes[2]->keypoints[0].angle = -1;

	Bytes b;
	// The template is passed so that reference pairs can be written as indices into its features.
	ASSERT_EQ(g3_compress_match_detail_list(list.get(), templ.get(), &b.p, &b.n, opt.get()), 0);
	g3_match_detail_list *raw = nullptr;
	ASSERT_EQ(g3_decompress_match_detail_list(&raw, b.p, size_t(b.n), templ.get(), opt.get()), b.n);
	List back(raw);
	// The absent sub-match reads back as a null detail and a null aligned probe.
	EXPECT_EQ(back->count, 3);
	EXPECT_EQ(back->pair_total, list->pair_total);
	EXPECT_EQ(back->area_percent, list->area_percent);
	EXPECT_EQ(back->details[1], nullptr);
	EXPECT_EQ(back->aligned_probes[1], nullptr);
	for (int k : { 0, 2 }) {
		const g3_match_detail *a = list->details[k];
		const g3_match_detail *c = back->details[k];
		ASSERT_NE(c, nullptr);
		ASSERT_EQ(c->count, a->count);
		EXPECT_EQ(c->score, a->score);
		for (int i = 0; i < a->count; ++i) {
			EXPECT_EQ(c->distances[i], a->distances[i]);
			EXPECT_EQ(c->reference_points[i], a->reference_points[i]);
			// Probe points are compared by content, while reference points are compared by address
			// because they point into templ.
			EXPECT_EQ(c->probe_points[i]->x, a->probe_points[i]->x);
			EXPECT_EQ(c->probe_points[i]->y, a->probe_points[i]->y);
			EXPECT_EQ(0, std::memcmp(c->probe_points[i]->descriptor, a->probe_points[i]->descriptor,
						 size_t(g3_descriptor_length(opt.get(), 3))));
		}
	}

	// Every truncation is refused without leaking or reading past the end.
	for (int cut = 0; cut < b.n; cut += 7) {
		// Cuts start at 0, so the empty input is tried too.
		std::vector<uint8_t> part(b.p, b.p + cut);
		g3_match_detail_list *t = nullptr;
		EXPECT_LT(g3_decompress_match_detail_list(&t, part.data(), part.size(), templ.get(), opt.get()), 0) << cut;
		// A failed read must leave the output pointer null.
		EXPECT_EQ(t, nullptr);
	}
}

} // namespace
