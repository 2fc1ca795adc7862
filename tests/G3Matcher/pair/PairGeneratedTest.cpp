// Comparisons of features extracted from generated impressions: the same
// image, the same finger under small moves, and other fingers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "FingerprintGenerator.h"
#include "PairTestUtil.h"
#include "../kernel/GeneratedFeature.h"
#include "g3_base.h"
#include "g3_extract.h"
#include "g3_feature_codec.h"

using namespace pairtest;

namespace {

Feature extract(const kvfpgen::Impression &im, const g3_option *opt)
{
	Feature f = g3test::extractImpression(im, opt);
	EXPECT_TRUE(f) << "the extraction refused the impression";
	return f;
}

int32_t matchScore(const g3_feature *ref, const g3_feature *probe, const g3_option *opt, int *pairs = nullptr)
{
	Feature r(g3_clone_features_plus(ref));
	Feature p(g3_clone_features_plus(probe));
	Detail d;
	int32_t score = -1;
	EXPECT_EQ(g3_match(r.get(), p.get(), opt, &d.d, &score), 0);
	if (pairs)
		*pairs = d.d.count;
	return score;
}

int distinctPositions(const g3_feature *f)
{
	std::set<std::pair<int, int>> seen;
	for (int i = 0; i < f->keypoint_count; ++i)
		seen.insert({ f->keypoints[i].x, f->keypoints[i].y });
	return int(seen.size());
}

// A feature against itself: every keypoint pairs with itself at distance 0
// (one pair per position where repeated positions are dropped) and nothing
// moves.
TEST(PairGenerated, FeatureAgainstItself)
{
	for (int type : { 19, 29 }) {
		SCOPED_TRACE(type);
		Option opt = optionFor(type);
		kvfpgen::FingerprintGenerator gen(0x5eed, type);
		Feature f = extract(gen.impression(2, 0), opt.get());
		ASSERT_TRUE(f);
		Feature probe(g3_clone_features_plus(f.get()));
		Detail d;
		int32_t score = 0;
		ASSERT_EQ(g3_match(f.get(), probe.get(), opt.get(), &d.d, &score), 0);
		const int expected = opt->opt_dedup_pairs > 0 ? distinctPositions(f.get()) : f->keypoint_count;
		EXPECT_EQ(d.d.count, expected);
		EXPECT_EQ(score, 129 * expected);
		EXPECT_EQ(d.d.rotation, 0);
		EXPECT_EQ(d.d.shift_x, 0);
		EXPECT_EQ(d.d.shift_y, 0);
		for (int i = 0; i < d.d.count; ++i)
			EXPECT_EQ(d.d.reference_points[i] - f->keypoints, d.d.probe_points[i] - probe->keypoints);
	}
}

// Impressions of one finger placed within a few pixels score far above
// every pairing of different fingers, and so does a slightly moved and
// turned copy of one impression.
TEST(PairGenerated, SameFingerScoresFarAboveOtherFingers)
{
	for (int type : { 19, 29 }) {
		SCOPED_TRACE(type);
		Option opt = optionFor(type);
		kvfpgen::FingerprintGenerator gen(0x5eed, type);
		std::vector<Feature> bases;
		for (uint32_t f = 0; f < 3; ++f) {
			bases.push_back(extract(gen.impression(f, 0, 4.0, 5.0), opt.get()));
			ASSERT_TRUE(bases.back());
		}
		int32_t impostor = 0;
		for (uint32_t f = 0; f < 3; ++f)
			for (uint32_t g = 0; g < 3; ++g)
				if (g != f)
					impostor = std::max(impostor, matchScore(bases[f].get(), bases[g].get(), opt.get()));
		for (uint32_t f = 0; f < 3; ++f) {
			for (uint32_t i = 1; i < 4; ++i) {
				Feature other = extract(gen.impression(f, i, 4.0, 5.0), opt.get());
				ASSERT_TRUE(other);
				EXPECT_GT(matchScore(bases[f].get(), other.get(), opt.get()), 4 * impostor)
					<< "finger " << f << " impression " << i;
			}
			kvfpgen::ImpressionParams p;
			p.seed = 77;
			Feature a = extract(gen.impression(f, p), opt.get());
			p.shiftX += 3;
			p.rotationDeg += 4;
			Feature b = extract(gen.impression(f, p), opt.get());
			ASSERT_TRUE(a && b);
			const int32_t moved = matchScore(a.get(), b.get(), opt.get());
			EXPECT_GT(moved, 4 * impostor) << "finger " << f;
			EXPECT_GT(moved, matchScore(a.get(), a.get(), opt.get()) / 5) << "finger " << f;
		}
	}
}

// The same impression with the finger turned 30 degrees either way (the
// sensor window stays put, so the prints share only part of their area)
// matches above the type's threshold, with a fair share of the score of the
// print against itself.
TEST(PairGenerated, TurnedThirtyDegreesStillMatches)
{
	Option opt = optionFor(19);
	kvfpgen::FingerprintGenerator gen(0x5eed, 19);
	for (uint32_t f = 0; f < 6; ++f) {
		for (double turn : { 30.0, -30.0 }) {
			kvfpgen::ImpressionParams p;
			p.seed = 91 + f;
			Feature a = extract(gen.impression(f, p), opt.get());
			p.rotationDeg += turn;
			Feature b = extract(gen.impression(f, p), opt.get());
			ASSERT_TRUE(a && b);
			const int32_t turned = matchScore(a.get(), b.get(), opt.get());
			EXPECT_GE(turned, opt->opt_match_threshold) << "finger " << f << " turned " << turn;
			EXPECT_GT(turned, matchScore(a.get(), a.get(), opt.get()) / 5) << "finger " << f << " turned " << turn;
		}
	}
}

// A feature written to its byte form and read back matches exactly as the
// original does.
TEST(PairGenerated, PackedAndUnpackedFeatureScoresTheSame)
{
	for (int type : { 19, 29 }) {
		SCOPED_TRACE(type);
		Option opt = optionFor(type);
		kvfpgen::FingerprintGenerator gen(0x5eed, type);
		Feature ref = extract(gen.impression(1, 0, 4.0, 5.0), opt.get());
		Feature probe = extract(gen.impression(1, 2, 4.0, 5.0), opt.get());
		ASSERT_TRUE(ref && probe);
		uint8_t *bytes = nullptr;
		int length = 0;
		ASSERT_EQ(g3_compress_feature(probe.get(), &bytes, &length, opt.get()), 0);
		g3_feature *raw = nullptr;
		const int used = g3_decompress_feature(&raw, bytes, size_t(length), opt.get());
		KSFree(bytes);
		ASSERT_GT(used, 0);
		Feature unpacked(raw);
		EXPECT_EQ(matchScore(ref.get(), unpacked.get(), opt.get()), matchScore(ref.get(), probe.get(), opt.get()));
	}
}

} // namespace
