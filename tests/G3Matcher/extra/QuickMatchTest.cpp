// The quick matcher: grey-level spread, corner extraction on small synthetic
// images, descriptor bits and the anchor-and-verify search on hand-built sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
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

namespace {

// Cones of integer height on a flat grey: centre (cx2 / 2, cy2 / 2) in half
// pixels, height h x (r2 - d2) / r2 where d2 is the squared half-pixel
// distance, clamped to 0..255. Exact in integers.
struct Cone {
	int cx2, cy2, r2, height;
};

std::vector<uint8_t> cones(int w, int h, std::initializer_list<Cone> list, int grey = 60)
{
	std::vector<uint8_t> out(size_t(w) * size_t(h));
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x) {
			int v = grey;
			for (const Cone &c : list) {
				const int d2 = (2 * x - c.cx2) * (2 * x - c.cx2) + (2 * y - c.cy2) * (2 * y - c.cy2);
				if (d2 < c.r2)
					v += c.height * (c.r2 - d2) / c.r2;
			}
			out[size_t(y) * w + x] = uint8_t(std::clamp(v, 0, 255));
		}
	return out;
}

// Triangle-wave stripes base + amp x |2t - period| / period, t = (x + slope y)
// mod period, plus noise 0..noise from a linear congruential sequence.
std::vector<uint8_t> stripes(int w, int h, int base, int amp, int period, int slope, int noise, uint32_t seed)
{
	std::vector<uint8_t> out(size_t(w) * size_t(h));
	uint32_t s = seed;
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x) {
			s = s * 1664525u + 1013904223u;
			const int t = (x + slope * y) % period;
			const int v = base + amp * std::abs(2 * t - period) / period +
				      (noise ? int((s >> 24) % uint32_t(noise + 1)) : 0);
			out[size_t(y) * w + x] = uint8_t(std::clamp(v, 0, 255));
		}
	return out;
}

struct Gradient {
	int count, gx, gy;
};

} // namespace

TEST(QuickExtract, BlurredAndStretchedValuesWrittenBack)
{
	// Spread 255. Quick blur: the 255 block's centre blurs to 255 and the 0
	// corner to 0; neither takes part in max (249) and min (9): contrast 240.
	// The Gaussian form keeps the spread 255 as contrast.
	const std::vector<uint8_t> img{
		0,  0,	0,  40,	 80,  120, 160, //
		0,  0,	0,  60,	 100, 140, 255, //
		0,  0,	0,  80,	 255, 255, 255, //
		20, 40, 60, 100, 255, 255, 255, //
		30, 50, 70, 120, 255, 255, 255, //
		40, 60, 80, 140, 200, 220, 240,
	};
	const struct {
		int smoothing, contrast;
		std::vector<uint8_t> want;
	} cases[] = {
		{ 0,
		  240,
		  {
			  0,  0,  9,  40,  87,	142, 170, //
			  0,  0,  3,  61,  113, 165, 201, //
			  2,  0,  14, 89,  209, 244, 241, //
			  16, 28, 54, 117, 232, 255, 255, //
			  34, 45, 72, 133, 230, 255, 253, //
			  39, 50, 83, 145, 202, 243, 249,
		  } },
		{ 1,
		  255,
		  {
			  0,  0,  4,  40,  81,	125, 167, //
			  0,  0,  6,  59,  117, 165, 227, //
			  0,  3,  18, 91,  206, 240, 255, //
			  17, 32, 54, 117, 231, 255, 255, //
			  30, 47, 73, 132, 227, 252, 255, //
			  38, 55, 83, 139, 201, 228, 242,
		  } },
	};
	OptionPtr o = defaultOption();
	o->write_back = 1;
	for (const auto &c : cases) {
		o->smoothing = c.smoothing;
		std::vector<uint8_t> px = img;
		qm_feature_set set{};
		qm_extract(px.data(), 7, 6, &set, o.get());
		EXPECT_EQ(set.contrast, c.contrast) << c.smoothing;
		EXPECT_EQ(px, c.want) << c.smoothing;
	}
}

TEST(QuickExtract, CoverageLimitsOnStripedImages)
{
	const struct {
		const char *what;
		std::vector<uint8_t> img;
		int smoothing, contrast, coverage;
	} cases[] = {
		// Noise only: windows against the mean limits and the activity
		// floor 250, windows every 2 pixels.
		{ "noise, contrast 30", stripes(20, 16, 0, 0, 8, 0, 40, 3), 0, 30, 77 },
		{ "stripes, contrast 60", stripes(20, 16, 0, 60, 4, 1, 0, 1), 1, 60, 52 },
		// Contrast exactly 100: activity limit 625.
		{ "stripes, contrast 100", stripes(20, 16, 0, 100, 8, 0, 5, 1), 1, 100, 79 },
		// Contrast above 230: activity limit 250.
		{ "stripes, contrast 249", stripes(20, 16, 0, 255, 8, 0, 10, 1), 1, 249, 95 },
	};
	OptionPtr o = defaultOption();
	o->with_coverage = 1;
	for (const auto &c : cases) {
		o->smoothing = c.smoothing;
		std::vector<uint8_t> px = c.img;
		qm_feature_set set{};
		qm_extract(px.data(), 20, 16, &set, o.get());
		EXPECT_EQ(set.contrast, c.contrast) << c.what;
		EXPECT_EQ(set.coverage, c.coverage) << c.what;
	}
}

TEST(QuickHog, CellRulesOnHandPlanes)
{
	// One row of 5 x 5 cells from column and row 1, each filled row by row
	// from runs of one gradient. Magnitudes (gx^2 + gy^2) >> 5:
	// E (8, 0): 2, angle 0; W (6, 0): 1; F (-8, 0): exactly 180 (bin 12);
	// N (0, 8): 90, orientation 5; M: 24 x E and one W, maximum 49;
	// X: 13 x (16, 0) and 12 x (0, 17): bins 0 and 6 at 49 and 50 percent,
	// orientation 5; Y: 8 x (16, 0), 8 x (-16, 4) (166 degrees) and 9 x
	// (3, 16) (79 degrees): bins 0, 11 and 5 at 32, 32 and 36, orientation 11.
	const std::map<char, std::vector<Gradient>> kinds = {
		{ 'E', { { 25, 8, 0 } } },
		{ 'W', { { 25, 6, 0 } } },
		{ 'F', { { 25, -8, 0 } } },
		{ 'N', { { 25, 0, 8 } } },
		{ 'M', { { 24, 8, 0 }, { 1, 6, 0 } } },
		{ 'X', { { 13, 16, 0 }, { 12, 0, 17 } } },
		{ 'Y', { { 8, 16, 0 }, { 8, -16, 4 }, { 9, 3, 16 } } },
	};
	const struct {
		const char *cells;
		int want;
	} cases[] = {
		{ "EWEW", 127 }, // a raw maximum of 25 is not above 49
		{ "EFEF", 127 }, // 180 degrees stays in bin 12: no orientation
		{ "EMEM", 127 }, // a maximum of exactly 49 does not count
		{ "EXEX", 63 },	 // a pair sum of 49 is not an orientation: jumps
		{ "EYEY", 255 }, // orientations 0 and 11 are neighbours: 4 x 255 / 4
		{ "ENWNWWWW", 95 }, // steady 2 cells after a jump: + 2
		{ "ENWWNWWW", 63 }, // steady 3 cells after a jump: + 1
	};
	for (const auto &c : cases) {
		const int n = int(std::strlen(c.cells)), w = 2 + 5 * n, h = 7;
		std::vector<int16_t> ix(size_t(w) * h, 0), iy(size_t(w) * h, 0);
		for (int cell = 0; cell < n; ++cell) {
			int k = 0;
			for (const Gradient &g : kinds.at(c.cells[cell]))
				for (int i = 0; i < g.count; ++i, ++k) {
					const size_t at = size_t(1 + k / 5) * w + size_t(1 + 5 * cell + k % 5);
					ix[at] = int16_t(g.gx);
					iy[at] = int16_t(g.gy);
				}
		}
		EXPECT_EQ(qty_by_hog(ix.data(), iy.data(), w, h), c.want) << c.cells;
	}
}

TEST(QuickExtract, CornerRulesOnConeSpots)
{
	OptionPtr o = defaultOption();
	qm_feature_set set{};
	// Two bright cones 3 pixels apart: equal responses 1988 at (10, 12) and
	// (13, 12); the earlier keeps the slot. Bright: Ixx < 0, polarity 1.
	std::vector<uint8_t> pair = cones(24, 24, { { 20, 24, 25, 100 }, { 26, 24, 25, 100 } });
	ASSERT_EQ(qm_extract(pair.data(), 24, 24, &set, o.get()), 1);
	EXPECT_EQ(set.entries[0].x, 10);
	EXPECT_EQ(set.entries[0].y, 12);
	EXPECT_EQ(set.entries[0].polarity, 1);
	const std::vector<uint8_t> desc{ 72, 233, 3, 72, 18, 226, 135, 100, 146, 240, 15, 243, 251, 127, 238, 31 };
	EXPECT_EQ(std::vector<uint8_t>(set.entries[0].desc, set.entries[0].desc + QM_DESC_BYTES), desc);
	// The response must exceed the threshold.
	o->det_threshold = 1987;
	EXPECT_EQ(qm_extract(pair.data(), 24, 24, &set, o.get()), 1);
	o->det_threshold = 1988;
	EXPECT_EQ(qm_extract(pair.data(), 24, 24, &set, o.get()), 0);

	// A cone centred between two pixels: equal neighbouring maxima, no corner.
	o->det_threshold = 50;
	std::vector<uint8_t> bar = cones(24, 24, { { 23, 24, 64, 100 } });
	EXPECT_EQ(qm_extract(bar.data(), 24, 24, &set, o.get()), 0);

	// With every response a candidate, a negative response (large as an
	// unsigned strength) replaces the positive corner at (12, 9).
	std::vector<uint8_t> mixed = cones(24, 24, { { 32, 31, 9, 150 }, { 14, 29, 16, -80 }, { 26, 15, 49, -120 } });
	ASSERT_EQ(qm_extract(mixed.data(), 24, 24, &set, o.get()), 1);
	EXPECT_EQ(set.entries[0].x, 12);
	EXPECT_EQ(set.entries[0].y, 9);
	o->det_threshold = -32768;
	ASSERT_EQ(qm_extract(mixed.data(), 24, 24, &set, o.get()), 1);
	EXPECT_EQ(set.entries[0].x, 15);
	EXPECT_EQ(set.entries[0].y, 12);
	EXPECT_EQ(set.entries[0].polarity, 1);
}

namespace {

// Descriptor of identity id (12 bits from bit 12 id, id <= 5) and `extra`
// bits from bit 72: two entries of one identity are |extra1 - extra2| apart,
// of different identities at least 24.
qm_feature tagged(int x, int y, int id, int extra = 0)
{
	qm_feature f{};
	f.x = int16_t(x);
	f.y = int16_t(y);
	for (int b = 12 * id; b < 12 * id + 12; ++b)
		f.desc[b / 8] |= uint8_t(1u << (b % 8));
	for (int b = 72; b < 72 + extra; ++b)
		f.desc[b / 8] |= uint8_t(1u << (b % 8));
	return f;
}

} // namespace

TEST(QuickMatch, AnchorAndPairLimitsOfTheDefaults)
{
	// Partners sharing their identity with a second reference entry (or a
	// decoy at distance 3 far below) never anchor.
	const struct {
		const char *what;
		std::vector<qm_feature> probe, reference;
		int score, dy;
	} cases[] = {
		// Anchor 0 (distance 0) pairs three partners: 120 ends the search
		// before anchor 4 (distance 1, shift 0 / 30) would pair four.
		{ "stop at exactly 120",
		  { tagged(10, 10, 0), tagged(20, 10, 1), tagged(30, 10, 2), tagged(40, 10, 3), tagged(10, 40, 4),
		    tagged(20, 40, 1), tagged(30, 40, 2), tagged(40, 40, 3), tagged(50, 40, 5) },
		  { tagged(10, 10, 0), tagged(20, 10, 1), tagged(30, 10, 2), tagged(40, 10, 3), tagged(10, 70, 4, 1),
		    tagged(20, 70, 1), tagged(30, 70, 2), tagged(40, 70, 3), tagged(50, 70, 5), tagged(50, 100, 5, 3) },
		  120, 0 },
		{ "margin exactly 7 anchors",
		  { tagged(10, 10, 0), tagged(20, 10, 1), tagged(30, 10, 2) },
		  { tagged(10, 10, 0), tagged(20, 10, 1), tagged(30, 10, 2), tagged(10, 100, 0, 7), tagged(20, 100, 1, 3),
		    tagged(30, 100, 2, 3) },
		  80, 0 },
		{ "margin 6 does not",
		  { tagged(10, 10, 0), tagged(20, 10, 1), tagged(30, 10, 2) },
		  { tagged(10, 10, 0), tagged(20, 10, 1), tagged(30, 10, 2), tagged(10, 100, 0, 6), tagged(20, 100, 1, 3),
		    tagged(30, 100, 2, 3) },
		  0, 0 },
		// Probe 0 (10 extra bits) is 22 from its twin (32), 34 from the rest.
		{ "best distance 22 does not anchor",
		  { tagged(10, 10, 0, 10), tagged(20, 10, 1), tagged(30, 10, 2) },
		  { tagged(10, 10, 0, 32), tagged(20, 10, 1), tagged(30, 10, 2), tagged(20, 100, 1, 3),
		    tagged(30, 100, 2, 3) },
		  0, 0 },
		{ "pair distance 22 is not a pair",
		  { tagged(10, 10, 0), tagged(20, 10, 1), tagged(30, 10, 2) },
		  { tagged(10, 10, 0), tagged(20, 10, 1, 22), tagged(30, 10, 2), tagged(30, 100, 2, 3) },
		  40, 0 },
		// Anchors 0 (shift 0) and 2 (shift 0 / 30) score 40 each: the first stays.
		{ "equal scores keep the first anchor",
		  { tagged(10, 10, 0), tagged(20, 10, 1), tagged(10, 40, 2), tagged(20, 40, 3) },
		  { tagged(10, 10, 0), tagged(20, 10, 1), tagged(10, 70, 2, 1), tagged(20, 70, 3), tagged(20, 100, 1, 3),
		    tagged(20, 110, 3, 3) },
		  40, 0 },
		// The first near entry of probe 1 is (31, 10), too far in bits: no
		// pair, although its twin follows.
		{ "only the first near entry counts",
		  { tagged(10, 10, 0), tagged(30, 10, 1) },
		  { tagged(10, 10, 0), tagged(31, 10, 2), tagged(30, 10, 1), tagged(30, 100, 1, 3) },
		  0, 0 },
		// (40, 24) is 4 rows below probe 1 and not near; the search goes on
		// to the twin listed after it.
		{ "entries 4 rows off do not end the search",
		  { tagged(10, 10, 0), tagged(40, 20, 1) },
		  { tagged(10, 10, 0), tagged(40, 24, 2), tagged(40, 20, 1), tagged(40, 100, 1, 3) },
		  40, 0 },
	};
	for (const auto &c : cases) {
		const qm_feature_set p = setOf(c.probe), r = setOf(c.reference);
		qm_match_detail d{};
		EXPECT_EQ(qm_match(&p, &r, &d, nullptr), c.score) << c.what;
		EXPECT_EQ(d.dx, 0) << c.what;
		EXPECT_EQ(d.dy, c.dy) << c.what;
	}
}
