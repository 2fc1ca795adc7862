// The quick matcher: grey-level spread, corner extraction on small synthetic
// images, descriptor bits and the anchor-and-verify search on hand-built sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "g3_base.h"
#include "g3_quick.h"

namespace {

struct OptionDeleter {
	void operator()(qm_option *o) const { qm_free_option(o); }
};
using OptionPtr = std::unique_ptr<qm_option, OptionDeleter>;

OptionPtr defaultOption()
{
	return OptionPtr(qm_alloc_option());
}

// A field of soft dark spots on a light background, placed on a jittered
// grid so that every spot is a distinct corner; deterministic.
std::vector<uint8_t> spotField(int w, int h, uint32_t seed)
{
	std::vector<double> v(size_t(w) * size_t(h), 200.0);
	uint32_t s = seed;
	auto next = [&s]() {
		s = s * 1664525u + 1013904223u;
		return (s >> 8) & 0xFFFF;
	};
	for (int cy = 4; cy < h; cy += 11)
		for (int cx = 4; cx < w; cx += 11) {
			const double px = cx + int(next() % 5), py = cy + int(next() % 5);
			const double radius = 1.6 + (next() % 100) / 100.0, depth = 90.0 + next() % 80;
			for (int y = 0; y < h; ++y)
				for (int x = 0; x < w; ++x) {
					const double d2 = (x - px) * (x - px) + (y - py) * (y - py);
					v[size_t(y) * w + x] -= depth * std::exp(-d2 / (2 * radius * radius));
				}
		}
	std::vector<uint8_t> out(v.size());
	for (size_t i = 0; i < v.size(); ++i)
		out[i] = uint8_t(std::clamp(v[i], 0.0, 255.0));
	return out;
}

std::vector<uint8_t> crop(const std::vector<uint8_t> &src, int srcWidth, int x0, int y0, int w, int h)
{
	std::vector<uint8_t> out(size_t(w) * size_t(h));
	for (int y = 0; y < h; ++y)
		std::memcpy(&out[size_t(y) * w], &src[size_t(y0 + y) * srcWidth + x0], size_t(w));
	return out;
}

qm_feature entry(int x, int y, uint8_t polarity, uint32_t pattern)
{
	qm_feature f{};
	f.x = int16_t(x);
	f.y = int16_t(y);
	f.polarity = polarity;
	// Each pattern sets its own byte fully: patterns differ by >= 8 bits.
	f.desc[pattern % QM_DESC_BYTES] = 0xFF;
	return f;
}

qm_feature_set setOf(const std::vector<qm_feature> &entries)
{
	qm_feature_set s{};
	s.count = int32_t(entries.size());
	std::copy(entries.begin(), entries.end(), s.entries);
	return s;
}

} // namespace

TEST(QuickLayout, RecordsHaveTheirPackedSizes)
{
	EXPECT_EQ(sizeof(qm_option), 36u);
	EXPECT_EQ(sizeof(qm_feature), 22u);
	EXPECT_EQ(sizeof(qm_feature_set), 2208u);
	EXPECT_EQ(sizeof(qm_match_detail), 402u);
}

TEST(QuickOption, DefaultsAreTheDocumentedOnes)
{
	OptionPtr o = defaultOption();
	ASSERT_TRUE(o);
	const qm_option expected = { 50, 16, 0, 0, 0, 7, 22, 120, 0 };
	EXPECT_EQ(std::memcmp(o.get(), &expected, sizeof(expected)), 0);
}

TEST(HistDiff, QuantilesOfAHandBuiltImage)
{
	// 64 pixels, divisor 16: q = 4. Levels: four at 10, 56 at 100, four at 250.
	std::vector<uint8_t> img(64, 100);
	for (int i = 0; i < 4; ++i) {
		img[size_t(i)] = 10;
		img[size_t(60 + i)] = 250;
	}
	int hi = -1, lo = -1;
	EXPECT_EQ(hist_diff(img.data(), 16, 4, 16, &hi, &lo), 240);
	EXPECT_EQ(hi, 250);
	EXPECT_EQ(lo, 10);
	// One pixel fewer at each end pushes both quantiles into the middle.
	img[0] = 100;
	img[63] = 100;
	EXPECT_EQ(hist_diff(img.data(), 16, 4, 16, &hi, &lo), 0);
	EXPECT_EQ(hi, 100);
	EXPECT_EQ(lo, 100);
	EXPECT_EQ(hist_diff(img.data(), 16, 4, 16, nullptr, nullptr), 0);
}

TEST(HistDiff, NullOrEmptyImageIsZero)
{
	EXPECT_EQ(hist_diff(nullptr, 4, 4, 16, nullptr, nullptr), 0);
	uint8_t px = 7;
	EXPECT_EQ(hist_diff(&px, 0, 4, 16, nullptr, nullptr), 0);
	EXPECT_EQ(hist_diff(&px, 1, 1, 0, nullptr, nullptr), 0);
}

TEST(BinaryComparison, OneBitPerOrderedPairLeastSignificantFirst)
{
	const int32_t values[3] = { 3, 1, 2 };
	uint8_t desc[2] = {};
	// Pairs (0,1): 1 < 3; (0,2): 2 < 3; (1,2): 2 < 1 is false.
	EXPECT_EQ(qm_binary_comparison(values, 3, desc, 6), 9);
	EXPECT_EQ(desc[0], 0xC0);
	EXPECT_EQ(desc[1], 0x00);
}

TEST(QuickExtract, FlatImageYieldsNoFeaturesAndItsSpreadAsContrast)
{
	std::vector<uint8_t> img(40 * 30, 120);
	for (size_t i = 0; i < img.size(); i += 7)
		img[i] = 130; // spread 10, below the flat threshold
	OptionPtr o = defaultOption();
	for (int smoothing : { 0, 1 }) {
		o->smoothing = smoothing;
		qm_feature_set set{};
		set.count = 42;
		EXPECT_EQ(qm_extract(img.data(), 40, 30, &set, o.get()), 0) << smoothing;
		EXPECT_EQ(set.contrast, 10) << smoothing;
	}
}

TEST(QuickExtract, SmallWindowYieldsNoFeaturesButStillGrades)
{
	const std::vector<uint8_t> img = spotField(60, 60, 3);
	OptionPtr o = defaultOption();
	o->with_hog = 1;
	o->with_coverage = 1;
	qm_feature_set set{};
	EXPECT_EQ(qm_extract_partial(const_cast<uint8_t *>(img.data()), 60, 60, 14, 60, &set, o.get()), 0);
	EXPECT_GT(set.contrast, 16);
}

TEST(QuickExtract, CornersSitOnSpotsInScanOrderWithCleanDescriptors)
{
	std::vector<uint8_t> img = spotField(80, 60, 11);
	OptionPtr o = defaultOption();
	qm_feature_set set{};
	const int n = qm_extract(img.data(), 80, 60, &set, o.get());
	ASSERT_GT(n, 10);
	ASSERT_EQ(n, set.count);
	for (int i = 0; i < n; ++i) {
		const qm_feature &f = set.entries[i];
		EXPECT_GE(f.x, 7);
		EXPECT_LE(f.x, 80 - 8);
		EXPECT_GE(f.y, 7);
		EXPECT_LE(f.y, 60 - 8);
		EXPECT_EQ(f.desc[15] & 0xC0, 0) << "bits 126 and 127 stay clear";
		// A corner lies near a dark spot centre.
		int local = 255;
		for (int y = f.y - 3; y <= f.y + 3; ++y)
			for (int x = f.x - 3; x <= f.x + 3; ++x)
				local = std::min<int>(local, img[size_t(y) * 80 + x]);
		EXPECT_LT(local, 170) << "corner " << i << " at " << f.x << "," << f.y;
		// No two entries within 4 pixels on both axes.
		for (int j = 0; j < i; ++j)
			EXPECT_FALSE(std::abs(set.entries[j].x - f.x) <= 4 && std::abs(set.entries[j].y - f.y) <= 4);
	}
}

TEST(QuickExtract, WriteBackStoresTheStretchedImage)
{
	std::vector<uint8_t> img = spotField(40, 40, 5);
	const std::vector<uint8_t> before = img;
	OptionPtr o = defaultOption();
	qm_feature_set set{};
	qm_extract(img.data(), 40, 40, &set, o.get());
	EXPECT_EQ(img, before) << "without write_back the image is only read";
	o->write_back = 1;
	qm_extract(img.data(), 40, 40, &set, o.get());
	EXPECT_NE(img, before);
	EXPECT_EQ(*std::max_element(img.begin(), img.end()), 255);
	EXPECT_EQ(*std::min_element(img.begin(), img.end()), 0);
}

TEST(QuickExtract, FullSetStopsAtOneHundred)
{
	// Spots every 11 pixels over 240 x 120: far more than 100 corners.
	std::vector<uint8_t> img = spotField(240, 120, 9);
	OptionPtr o = defaultOption();
	qm_feature_set set{};
	EXPECT_EQ(qm_extract(img.data(), 240, 120, &set, o.get()), QM_MAX_FEATURES);
	for (int i = 1; i < QM_MAX_FEATURES; ++i)
		EXPECT_GE(set.entries[i].y + 4, set.entries[i - 1].y);
}

TEST(QuickExtract, UnallocatableWorkingMatrixIsMinusOne)
{
	// Wider than a 16-bit matrix can be.
	std::vector<uint8_t> img(70000, 0);
	for (size_t i = 0; i < img.size(); i += 3)
		img[i] = 200;
	OptionPtr o = defaultOption();
	qm_feature_set set{};
	set.count = 3;
	EXPECT_EQ(qm_extract(img.data(), 70000, 1, &set, o.get()), -1);
	EXPECT_EQ(set.count, 3);
	EXPECT_EQ(qm_extract(nullptr, 10, 10, &set, o.get()), -1);
}

TEST(QuickExtract, FailedPlaneLeavesTheSetUntouched)
{
	std::vector<uint8_t> img = spotField(40, 40, 5);
	OptionPtr o = defaultOption();
	qm_feature_set set;
	std::memset(&set, 0x5A, sizeof(set));
	set.count = 42;
	const qm_feature_set before = set;
	// The working matrix is had, the first derivative plane is not.
	KSAllocFailAfter(1);
	const int n = qm_extract(img.data(), 40, 40, &set, o.get());
	KSAllocFailAfter(-1);
	EXPECT_EQ(n, 42);
	EXPECT_EQ(std::memcmp(&set, &before, sizeof(set)), 0);
	// The Gaussian row buffer is the extraction's own: -1.
	o->smoothing = 1;
	KSAllocFailAfter(1);
	EXPECT_EQ(qm_extract(img.data(), 40, 40, &set, o.get()), -1);
	KSAllocFailAfter(-1);
	KSAllocFailAfter(0);
	EXPECT_EQ(qm_alloc_option(), nullptr);
	KSAllocFailAfter(-1);
}

TEST(QuickExtract, QualitiesSeparateRidgesFromNoise)
{
	const int w = 80, h = 60;
	std::vector<uint8_t> ridges(size_t(w) * h), noise(size_t(w) * h);
	uint32_t s = 77;
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x) {
			ridges[size_t(y) * w + x] = uint8_t(128 + 100 * std::sin((x + 0.5 * y) * 2 * M_PI / 8.0));
			s = s * 1664525u + 1013904223u;
			noise[size_t(y) * w + x] = uint8_t(s >> 24);
		}
	OptionPtr o = defaultOption();
	o->with_hog = 1;
	o->with_coverage = 1;
	qm_feature_set r{}, n{};
	qm_extract(ridges.data(), w, h, &r, o.get());
	qm_extract(noise.data(), w, h, &n, o.get());
	EXPECT_GT(r.hog_quality, 200);
	EXPECT_GT(r.hog_quality, n.hog_quality + 100);
	EXPECT_GT(r.coverage, 50);
	EXPECT_LE(r.coverage, 100);
	EXPECT_EQ(qm_extract_perc(ridges.data(), w, h, &r, o.get()), r.coverage);
}

TEST(QuickMatch, SelfMatchStopsAtTheFirstAnchor)
{
	const qm_feature_set s = setOf({ entry(10, 10, 0, 1), entry(30, 12, 0, 2), entry(50, 20, 1, 3),
					 entry(15, 30, 0, 4), entry(40, 35, 1, 5) });
	qm_match_detail d{};
	OptionPtr o = defaultOption();
	EXPECT_EQ(qm_match(&s, &s, &d, o.get()), 4 * 40);
	EXPECT_EQ(d.count, 4);
	EXPECT_EQ(d.dx, 0);
	EXPECT_EQ(d.dy, 0);
	for (int i = 0; i < d.count; ++i) {
		EXPECT_EQ(d.pairs[i].probe, i + 1) << "anchor 0 itself is not a pair";
		EXPECT_EQ(d.pairs[i].reference, i + 1);
		EXPECT_EQ(d.pairs[i].distance, 0);
	}
	EXPECT_EQ(qm_find_matched_feat(3, &d), 2);
	EXPECT_EQ(qm_find_matched_featv(4, &d), 3);
	EXPECT_EQ(qm_find_matched_feat(0, &d), -1);
	// Without an option the same defaults apply.
	EXPECT_EQ(qm_match(&s, &s, nullptr, nullptr), 160);
}

TEST(QuickMatch, TranslationIsReferenceMinusProbe)
{
	std::vector<qm_feature> probe = { entry(10, 10, 0, 1), entry(30, 12, 0, 2), entry(50, 20, 1, 3),
					  entry(15, 30, 0, 4) };
	std::vector<qm_feature> ref = probe;
	for (qm_feature &f : ref) {
		f.x = int16_t(f.x + 3);
		f.y = int16_t(f.y - 2);
	}
	const qm_feature_set p = setOf(probe), r = setOf(ref);
	qm_match_detail d{};
	// Three pairs beside the anchor: 120, the stop score.
	EXPECT_EQ(qm_match(&p, &r, &d, nullptr), 120);
	EXPECT_EQ(d.dx, 3);
	EXPECT_EQ(d.dy, -2);
}

TEST(QuickMatch, PartialScoreKeepsTheBestAnchor)
{
	// Near means within 4 on both axes and a squared distance below 10:
	// (3, 0) is near, (3, 1) is not.
	std::vector<qm_feature> probe = { entry(10, 10, 0, 1), entry(30, 12, 0, 2), entry(50, 20, 1, 3) };
	std::vector<qm_feature> ref = probe;
	ref[1].x = int16_t(ref[1].x + 3);
	ref[1].y = int16_t(ref[1].y + 1);
	ref[2].y = int16_t(ref[2].y + 1);
	const qm_feature_set p = setOf(probe), r = setOf(ref);
	qm_match_detail d{};
	// Anchor 0 pairs entry 2 only (40), anchor 1 pairs entry 2 (40), anchor 2
	// (shift 0, 1) pairs entries 0 and 1 (80): the best is kept.
	EXPECT_EQ(qm_match(&p, &r, &d, nullptr), 80);
	EXPECT_EQ(d.dx, 0);
	EXPECT_EQ(d.dy, 1);
	ASSERT_EQ(d.count, 2);
	EXPECT_EQ(d.pairs[0].probe, 0);
	EXPECT_EQ(d.pairs[1].probe, 1);
}

TEST(QuickMatch, TiesAndPolarityNeverAnchor)
{
	const qm_feature_set probe = setOf({ entry(10, 10, 0, 1), entry(30, 12, 0, 2) });
	// Both probe descriptors appear twice: best equals second, margin 0.
	const qm_feature_set twins =
		setOf({ entry(10, 10, 0, 1), entry(60, 10, 0, 1), entry(30, 12, 0, 2), entry(70, 12, 0, 2) });
	qm_match_detail d{};
	d.count = 5;
	EXPECT_EQ(qm_match(&probe, &twins, &d, nullptr), 0);
	EXPECT_EQ(d.count, 0);
	EXPECT_EQ(d.dx, 0);
	const qm_feature_set flipped = setOf({ entry(10, 10, 1, 1), entry(30, 12, 1, 2) });
	EXPECT_EQ(qm_match(&probe, &flipped, &d, nullptr), 0);
}

TEST(QuickMatch, ExtractedShiftedWindowsMatchWithTheirOffset)
{
	const std::vector<uint8_t> field = spotField(120, 90, 21);
	const int w = 80, h = 60;
	std::vector<uint8_t> a = crop(field, 120, 10, 10, w, h), b = crop(field, 120, 16, 7, w, h);
	OptionPtr o = defaultOption();
	for (int smoothing : { 0, 1 }) {
		o->smoothing = smoothing;
		qm_feature_set fa{}, fb{};
		ASSERT_GT(qm_extract(a.data(), w, h, &fa, o.get()), 5);
		ASSERT_GT(qm_extract(b.data(), w, h, &fb, o.get()), 5);
		qm_match_detail d{};
		// Probe b sits 6 right and 3 up of a in the field: a position in b is
		// the same point at (x + 6, y - 3) in a.
		EXPECT_GE(qm_match(&fb, &fa, &d, o.get()), 80) << smoothing;
		EXPECT_EQ(d.dx, 6) << smoothing;
		EXPECT_EQ(d.dy, -3) << smoothing;
		// Unrelated spots do not reach the same score.
		const std::vector<uint8_t> other = spotField(w, h, 999);
		qm_feature_set fo{};
		std::vector<uint8_t> oc = other;
		qm_extract(oc.data(), w, h, &fo, o.get());
		EXPECT_LT(qm_match(&fo, &fa, nullptr, o.get()), 80) << smoothing;
	}
}

TEST(QuickCopy, CopiesHeaderAndUsedEntries)
{
	qm_feature_set src = setOf({ entry(1, 2, 1, 3), entry(4, 5, 0, 6) });
	src.coverage = 77;
	qm_feature_set dst;
	std::memset(&dst, 0xAB, sizeof(dst));
	EXPECT_EQ(qm_copy_features(&dst, &src), 8 + 2 * 22);
	EXPECT_EQ(std::memcmp(&dst, &src, 8 + 2 * 22), 0);
	EXPECT_EQ(dst.entries[2].x, int16_t(0xABAB)) << "entries past count are not touched";
	qm_feature_set *clone = qm_clone_features(&src);
	ASSERT_NE(clone, nullptr);
	EXPECT_EQ(std::memcmp(clone, &src, 8 + 2 * 22), 0);
	qm_free_option(nullptr);
	// A count from outside beyond 100 copies at most 100 entries.
	src.count = 5000;
	EXPECT_EQ(qm_copy_features(clone, &src), 8 + 100 * 22);
	KSFree(clone);
}
