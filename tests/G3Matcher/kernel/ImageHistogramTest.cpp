/*
 * Checks the histogram kernel: Otsu thresholding, the Otsu-driven contrast stretch, the histogram
 * and percentile helpers, binarisation, and the mapping of 16-bit edge values and of image
 * differences onto bytes. Most expectations are hand-worked numbers traced in the comments. One
 * test instead searches every threshold for the best between-class score. Rectangles are g3_roi
 * values holding inclusive column bounds, then row bounds. A rectangle that reaches past the image
 * is expected to be skipped whole rather than clipped.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ImageTestUtil.h"
#include "g3_img_histogram.h"

using imgtest::Image;

namespace {

struct Otsu {
	int threshold, upper, lower;
};

// Runs otsu_info_all and packs its threshold and two class means. Both means start at 99, so one
// left unwritten would show.
Otsu otsuOf(const std::vector<uint8_t> &v, int skip = 0)
{
	uint8_t upper = 99, lower = 99;
	const int t = otsu_info_all(v.data(), int(v.size()), &upper, &lower, skip);
	return { t, upper, lower };
}

// Builds a pixel list from (value, count) runs; for example, {{50, 5}, {200, 5}} gives five 50s,
// then five 200s.
std::vector<uint8_t> repeat(std::initializer_list<std::pair<int, int>> valueCounts)
{
	std::vector<uint8_t> v;
	for (auto [value, count] : valueCounts)
		v.insert(v.end(), size_t(count), uint8_t(value));
	return v;
}

TEST(G3Otsu, HandComputedThresholdsAndClassMeans)
{
	const struct {
		const char *what;
		std::vector<uint8_t> pixels;
		int skip;
		Otsu want;
	} cases[] = {
		{ "one grey value: no candidate", repeat({ { 90, 12 } }), 0, { 0, 0, 0 } },
		{ "two values in equal numbers", repeat({ { 50, 5 }, { 200, 5 } }), 0, { 50, 200, 50 } },
		// 0|100 200 and 0 100|200 score 45000 both: the lower one wins.
		{ "equal scores", repeat({ { 0, 1 }, { 100, 1 }, { 200, 1 } }), 0, { 0, 150, 0 } },
		// Between-class scores 125000, 211600, 135200, 67280: 60 wins.
		{ "six pixels", { 40, 40, 60, 180, 200, 220 }, 0, { 60, 200, 46 } },
		{ "skip leaves the 250s out", repeat({ { 250, 6 }, { 40, 6 } }), 1, { 0, 0, 0 } },
		{ "without skip the 250s count", repeat({ { 250, 6 }, { 40, 6 } }), 0, { 40, 250, 40 } },
		// Upper mean (200 + 239) / 2; 200 alone without the 239, 229 with the 240s.
		{ "skip keeps 239, leaves 240 out", { 200, 239, 240, 240, 40, 40 }, 1, { 40, 219, 40 } },
	};
	for (const auto &c : cases) {
		const Otsu got = otsuOf(c.pixels, c.skip);
		EXPECT_EQ(got.threshold, c.want.threshold) << c.what;
		EXPECT_EQ(got.upper, c.want.upper) << c.what;
		EXPECT_EQ(got.lower, c.want.lower) << c.what;
		// get_threshold_value_Otsu has no skip argument, so it is compared only on the cases
		// without one.
		if (c.skip == 0) {
			EXPECT_EQ(get_threshold_value_Otsu(c.pixels.data(), int(c.pixels.size())), c.want.threshold)
				<< c.what;
		}
	}
}

/* On seeded images the chosen threshold is within the truncation of the
 * two divisions (less than 2) of the true best between-class score. */
TEST(G3Otsu, ChoosesTheBestBetweenClassSplit)
{
	std::mt19937 gen(3);
	for (int round = 0; round < 20; ++round) {
		// Two clusters, each 30 grey values wide: one starts at a below 120, the other at b at or
		// above 120, over 200 to 499 pixels.
		std::vector<uint8_t> v(200 + gen() % 300);
		const int a = int(gen() % 120), b = 120 + int(gen() % 120);
		for (auto &p : v)
			p = uint8_t((gen() % 2 ? a : b) + int(gen() % 30));
		const int t = get_threshold_value_Otsu(v.data(), int(v.size()));
		// Between-class score scaled by N squared: (Slo * nhi - Shi * nlo)^2 / (nlo * nhi), with
		// pixels at or below th in the lower class.
		auto score = [&](int th) -> long double {
			long double nlo = 0, slo = 0, nhi = 0, shi = 0;
			for (uint8_t p : v)
				(p <= th ? nlo : nhi) += 1, (p <= th ? slo : shi) += p;
			// A threshold that empties one class scores -1, so it can never beat the starting best
			// of 0.
			if (nlo == 0 || nhi == 0)
				return -1;
			const long double d = slo * nhi - shi * nlo;
			return d * d / (nlo * nhi);
		};
		long double best = 0;
		for (int th = 0; th < 256; ++th)
			best = std::max(best, score(th));
		EXPECT_GE(score(t), best - 2) << round;
	}
}

/* A million pixels: Slo^2 * nhi is far beyond 64 bits, the choice must
 * still be the split 50 120 | 200 (scores 3650 N^2 against 3852 N^2). */
TEST(G3Otsu, ManyPixelsDoNotOverflowTheScore)
{
	// One million pixels in three runs. The lower class of the winning split has the mean (50 *
	// 400000 + 120 * 200000) / 600000, which truncates to 73.
	const auto v = repeat({ { 50, 400000 }, { 120, 200000 }, { 200, 400000 } });
	const Otsu got = otsuOf(v);
	EXPECT_EQ(got.threshold, 120);
	EXPECT_EQ(got.lower, 73);
	EXPECT_EQ(got.upper, 200);
}

TEST(G3AutoGap, StretchesAroundTheOtsuClasses)
{
	// t 60, lower mean 46, upper 200: o = 80 + 150 * 14 / 154 = 93,
	// mL = 13 * 16 / 14 = 14, mH = 137 * 16 / 140 = 15.
	std::vector<uint8_t> v{ 40, 40, 60, 180, 200, 220 };
	// Width 3, height 2, span 150 and base 80; a return of 1 means the pixels were rewritten.
	EXPECT_EQ(auto_gap_by_otsu(v.data(), 3, 2, 150, 80), 1);
	EXPECT_EQ(v, (std::vector<uint8_t>{ 76, 76, 93, 205, 224, 243 }));

	// The whole-image stretch keeps pixels above 239 in its classes: t 60,
	// means 46 and 210 (190 if the 250 were left out).
	std::vector<uint8_t> bright{ 40, 40, 60, 180, 200, 250 };
	EXPECT_EQ(auto_gap_by_otsu(bright.data(), 3, 2, 150, 80), 1);
	EXPECT_EQ(bright, (std::vector<uint8_t>{ 76, 76, 92, 197, 214, 255 }));

	// span + base exactly 255 still stretches; 220 goes to 275, clamped.
	std::vector<uint8_t> full{ 40, 40, 60, 180, 200, 220 };
	EXPECT_EQ(auto_gap(full.data(), 6, 175, 80, 0), 1);
	EXPECT_EQ(full, (std::vector<uint8_t>{ 74, 74, 95, 230, 252, 255 }));

	// t 160, means 132 and 220: o = 127, mL = 26, mH = 27; 80 goes to
	// 127 - 130 = -3, clamped to 0.
	std::vector<uint8_t> steep{ 80, 140, 140, 140, 160, 220 };
	EXPECT_EQ(auto_gap(steep.data(), 6, 150, 80, 0), 1);
	EXPECT_EQ(steep, (std::vector<uint8_t>{ 0, 95, 95, 95, 127, 228 }));

	const struct {
		const char *what;
		std::vector<uint8_t> pixels;
		int span, base;
	} unchanged[] = {
		{ "t equals the lower mean", repeat({ { 50, 5 }, { 200, 5 } }), 150, 80 },
		{ "one grey value", repeat({ { 90, 6 } }), 150, 80 },
		// t 1, lower mean 1 / 4 = 0.
		{ "lower mean 0", repeat({ { 0, 3 }, { 1, 1 }, { 200, 4 } }), 150, 80 },
		{ "span 0", { 40, 40, 60, 180, 200, 220 }, 0, 80 },
		{ "span + base above 255", { 40, 40, 60, 180, 200, 220 }, 200, 80 },
		{ "base taken modulo 256", { 40, 40, 60, 180, 200, 220 }, 150, 256 },
	};
	// Each of these inputs must return 0 and come back unchanged, byte for byte.
	for (const auto &c : unchanged) {
		std::vector<uint8_t> p = c.pixels;
		EXPECT_EQ(auto_gap(p.data(), int(p.size()), c.span, c.base, 0), 0) << c.what;
		EXPECT_EQ(p, c.pixels) << c.what;
	}
}

TEST(G3Histograms, WholeImageRectangleAndPercentileLevel)
{
	// 4 x 3 image, rows 5 bytes apart.
	const std::vector<uint8_t> px{ 1, 2, 3, 4, 0, 5, 6, 7, 8, 0, 9, 9, 9, 9, 0 };
	std::vector<int32_t> h(256, 0);
	get_image_histo(px.data(), 5, 3, h.data());
	get_image_histo(px.data(), 5, 3, h.data()); // adds
	// get_image_histo is given the stride 5 as the width, so the zero in each row's fifth byte is
	// counted: 3 per call, or 6 after two calls.
	EXPECT_EQ(h[0], 6);
	EXPECT_EQ(h[9], 8);

	std::vector<int32_t> r(256, 0);
	get_image_histo_roi(px.data(), 5, 3, r.data(), g3_roi{ 1, 2, 1, 2 }); // 6 7 / 9 9
	EXPECT_EQ(r[6], 1);
	EXPECT_EQ(r[7], 1);
	EXPECT_EQ(r[9], 2);
	// Only bins 6, 7 and 9 are filled, leaving 253 of the 256 bins empty.
	EXPECT_EQ(std::count(r.begin(), r.end(), 0), 253);
	std::vector<int32_t> none(256, 0);
	// Columns 3 to 5 would still include column 3, yet nothing is counted.
	get_image_histo_roi(px.data(), 5, 3, none.data(), g3_roi{ 3, 5, 0, 1 }); // past the stride
	get_image_histo_roi(px.data(), 5, 3, none.data(), g3_roi{ 0, 1, 2, 3 }); // past the last row
	EXPECT_EQ(std::count(none.begin(), none.end(), 0), 256);

	const int32_t bins[4] = { 5, 0, 3, 2 };
	const struct {
		int w, h, percent, want;
	} levels[] = {
		{ 10, 1, 0, 0 }, { 10, 1, 50, 0 }, { 10, 1, 60, 2 }, { 10, 1, 100, 3 }, { 20, 1, 100, 4 },
	};
	for (const auto &c : levels)
		EXPECT_EQ(get_threshold_value_histo(c.w, c.h, bins, 4, c.percent), c.want) << c.percent;
	EXPECT_EQ(get_threshold_value_histo(10, 1, bins, 0, 50), 0);

	// Within columns 1 to 2 and rows 1 to 2, column 1 holds 50 and column 2 holds 200. With two
	// values in equal numbers, the Otsu threshold is the lower value, 50, as in the table above.
	Image img(4, 3, [](int x, int y) { return x >= 1 && x <= 2 && y >= 1 ? (x == 1 ? 50 : 200) : 7; });
	EXPECT_EQ(get_threshold_value_ROI_Otsu(img.rows(), 4, 3, g3_roi{ 1, 2, 1, 2 }), 50);
	// Column 4 lies past the 4-pixel width, and the result is expected to be 0.
	EXPECT_EQ(get_threshold_value_ROI_Otsu(img.rows(), 4, 3, g3_roi{ 1, 4, 1, 2 }), 0); // outside
}

TEST(G3Binarize, SplitsAtTheThresholdInsideTheRectangle)
{
	std::vector<uint8_t> px{ 10, 20, 30, 40, 50, 60 };
	// Pixels below the threshold 30 become 1 and those at or above it become 9, so 30 itself
	// becomes 9.
	binarize_image_th(px.data(), 3, 2, 30, 1, 9);
	EXPECT_EQ(px, (std::vector<uint8_t>{ 1, 1, 9, 9, 9, 9 }));

	std::vector<uint8_t> q{ 10, 20, 30, 40, 50, 60 };
	// Only columns 1 to 2 of row 1 are touched: 50 and 60 are at or above 45 and become 255. The
	// 40 at column 0 keeps its value rather than turning to 0.
	binarize_image_th_roi(q.data(), 3, 2, 45, 0, 255, g3_roi{ 1, 2, 1, 1 });
	EXPECT_EQ(q, (std::vector<uint8_t>{ 10, 20, 30, 40, 255, 255 }));
	binarize_image_th_roi(q.data(), 3, 2, 45, 0, 255, g3_roi{ 2, 1, 0, 1 }); // empty
	EXPECT_EQ(q, (std::vector<uint8_t>{ 10, 20, 30, 40, 255, 255 }));
}

// Owns a 16-bit image from G3CAllocTypeImage with 2-byte elements. It is filled in row order
// through rows[0] and freed with G3FreeImage.
struct Edge16 {
	int16_t **rows;
	Edge16(int w, int h, std::vector<int> v)
		: rows(reinterpret_cast<int16_t **>(G3CAllocTypeImage(w, h, 2)))
	{
		for (size_t i = 0; i < v.size(); ++i)
			rows[0][i] = int16_t(v[i]);
	}
	~Edge16() { G3FreeImage(rows); }
};

TEST(G3EdgeStretch, SixteenBitValuesToBytes)
{
	const struct {
		const char *what;
		std::vector<int> edges;
		std::vector<int> want;
	} cases[] = {
		{ "mixed", { -5, 0, 10, 20 }, { 0, 51, 153, 255 } },
		{ "all negative: hi is 0", { -10, -4, -10, -7 }, { 0, 153, 0, 76 } },
		{ "all zero", { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },
		{ "flat above zero", { 7, 7, 7, 7 }, { 0, 0, 0, 0 } },
	};
	// Values are stretched from the smallest value to the largest, with the top no lower than 0.
	// In the mixed case the range is -5 to 20, so 10 gives 15 * 255 / 25 = 153. When all values
	// are negative the range is -10 to 0, so -7 gives 3 * 255 / 10 = 76. A range of zero width
	// gives 0.
	for (const auto &c : cases) {
		Edge16 e(2, 2, c.edges);
		Image out(2, 2, [](int, int) { return 33; });
		normalize(e.rows, 2, 2, out.rows());
		EXPECT_EQ(out.values(), c.want) << c.what;
	}

	Edge16 e(3, 2, { 100, 4, 8, 100, 2, 100 });
	Image out(3, 2, [](int, int) { return 33; });
	// Inside the rectangle the range is 4 to 8, so 4 gives 0 and 8 gives 255. The 100s outside are
	// neither counted nor changed.
	normalize_roi(e.rows, 3, 2, out.rows(), g3_roi{ 1, 2, 0, 0 }); // 4 and 8
	EXPECT_EQ(out.values(), (std::vector<int>{ 33, 0, 255, 33, 33, 33 }));
	normalize_roi(e.rows, 3, 2, out.rows(), g3_roi{ 0, 3, 0, 0 }); // outside: nothing
	EXPECT_EQ(out.values(), (std::vector<int>{ 33, 0, 255, 33, 33, 33 }));
}

TEST(G3ImageSubtract, StretchesTheDifferenceInsideTheRectangle)
{
	Image a(3, 2, std::vector<int>{ 10, 50, 30, 99, 99, 30 });
	Image b(3, 2, std::vector<int>{ 20, 10, 30, 0, 0, 0 });
	Image out(3, 2, [](int, int) { return 5; });
	// Row 0 only: d = -10 40 0, lo -10, hi 40 -> 0 255 51; row 1 untouched.
	image_subtract(a.rows(), b.rows(), 3, 2, out.rows(), g3_roi{ 0, 2, 0, 0 });
	EXPECT_EQ(out.values(), (std::vector<int>{ 0, 255, 51, 5, 5, 5 }));

	// The high end is at least 0, the low end the smallest difference.
	const struct {
		const char *what;
		std::vector<int> a, b, want;
	} ends[] = {
		{ "all below 0: hi 0", { 10, 20 }, { 30, 25 }, { 0, 191 } }, // d -20 -5
		{ "all above 0: lo 10", { 50, 30 }, { 10, 20 }, { 255, 0 } }, // d 40 10
	};
	// The same stretch applies to a - b, so -5 within -20 to 0 gives 15 * 255 / 20 = 191.
	for (const auto &c : ends) {
		Image ea(2, 1, c.a), eb(2, 1, c.b), eo(2, 1, [](int, int) { return 5; });
		image_subtract(ea.rows(), eb.rows(), 2, 1, eo.rows(), g3_roi{ 0, 1, 0, 0 });
		EXPECT_EQ(eo.values(), c.want) << c.what;
	}

	Image same(2, 1, std::vector<int>{ 8, 8 });
	Image flat(2, 1, [](int, int) { return 5; });
	// Identical images give a difference of 0 everywhere, so the expected output is 0 rather than
	// the initial 5.
	image_subtract(same.rows(), same.rows(), 2, 1, flat.rows(), g3_roi{ 0, 1, 0, 0 });
	EXPECT_EQ(flat.values(), (std::vector<int>{ 0, 0 }));

	Image untouched(3, 2, [](int, int) { return 5; });
	{
		// When the first allocation fails, the output must keep all six 5s.
		imgtest::AllocFailure fail(0);
		image_subtract(a.rows(), b.rows(), 3, 2, untouched.rows(), g3_roi{ 0, 2, 0, 1 });
	}
	EXPECT_EQ(untouched.values(), std::vector<int>(6, 5));
}

} // namespace
