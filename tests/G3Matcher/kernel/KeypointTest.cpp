/*
 * Exercises the keypoint stage at three scales: the candidate scan over a response matrix, the
 * sub-pixel Newton refinement, the gradient-orientation histogram, and whole runs of
 * feature_detection on synthetic images. The detect() helper fills an extract context with a
 * cloned image and a kind map before calling the detector. Option, Feature and Context own the
 * library's allocations, so an early return from a failed ASSERT still releases them. Hand-worked
 * integer arithmetic in the comments pins exact outputs. Scene tests check reference digests,
 * shift and quarter-turn agreement, and that failing each allocation in turn, through
 * failAllocationsAfter, yields null.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "KeypointTestUtil.h"
#include "MasterFinger.h"
#include "g3_conv.h"
#include "g3_descriptor.h"
#include "g3_keypoint.h"
#include "g3_option.h"

using namespace g3test;

namespace {

// Each deleter pairs a library allocator with its release function, so the unique_ptr aliases
// below free options, features and contexts on every exit path of a test.
struct OptionDeleter {
	void operator()(g3_option *o) const { g3_free_option(o); }
};
using Option = std::unique_ptr<g3_option, OptionDeleter>;

struct FeatureDeleter {
	void operator()(g3_feature *f) const { g3_free_features(f); }
};
using Feature = std::unique_ptr<g3_feature, FeatureDeleter>;

struct ContextDeleter {
	void operator()(g3_extract_context *c) const { free_extract(c); }
};
using Context = std::unique_ptr<g3_extract_context, ContextDeleter>;

// The tests start from these allocator defaults and change single fields such as opt_border or
// opt_dedup_pairs on top of them.
Option defaults()
{
	return Option(g3_alloc_option());
}

// The detector settings of sensor type 29: least orientation strength 400,
// secondary orientations at 900/1024, border 9, threshold 840.
Option optionFor29()
{
	Option o(g3_alloc_option());
	// EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
	// void; a failed set-up is reported and the option is still returned.
	EXPECT_EQ(g3api_set_opt(29, o.get()), 0);
	return o;
}

// ---- candidate scan -------------------------------------------------------

struct Peak {
	// Position and response value of one cell; all other cells of the matrix stay 0, so only
	// listed peaks can pass a positive threshold.
	int x, y, r;
};

// A later peak at the same cell overwrites an earlier one; callers keep peaks apart so each stands
// as given.
Matrix responseWith(int w, int h, const std::vector<Peak> &peaks)
{
	Matrix m = filled(w, h, 0);
	for (const Peak &p : peaks)
		m->rows[p.y][p.x] = p.r;
	return m;
}

// Fills all w x h bytes with one memset from the first row, so it counts on the rows being stored
// one after another. The default 0 is the plain kind; the scan test uses 1 as a kind and 255 for
// excluded cells.
ByteImage kindMap(int w, int h, uint8_t v = 0)
{
	ByteImage img(G3AllocByteImage(w, h));
	std::memset(img.get()[0], v, size_t(w) * h);
	return img;
}

// Flattens each returned candidate into {x, y, response, kind} so a whole result compares against
// an Entries literal with one EXPECT_EQ. Only the first n entries, n as returned, are read.
std::vector<std::vector<int>> scan(const g3_matrix *r, uint8_t *const *kinds, int border, int threshold, int spacing,
				   int capacity)
{
	// The buffer holds at least one entry so data() points at real storage even when a test passes
	// capacity 0.
	std::vector<g3_keypoint_candidate> list(size_t(std::max(capacity, 1)));
	const int n = g3_scan_candidates(r, kinds, border, threshold, spacing, list.data(), capacity);
	std::vector<std::vector<int>> out;
	for (int i = 0; i < n; ++i)
		out.push_back({ list[i].x, list[i].y, list[i].response, list[i].kind });
	return out;
}

using Entries = std::vector<std::vector<int>>;

TEST(G3CandidateScan, ThinsAndOrdersCandidatesByTheListRules)
{
	const struct {
		const char *name;
		std::vector<Peak> peaks;
		int spacing, capacity;
		Entries expected;
	} cases[] = {
		{ "equal maxima closer than the spacing: the first in row order stays",
		  { { 5, 5, 2000 }, { 7, 6, 2000 } }, 7, 512, { { 5, 5, 2000, 0 } } },
		{ "a later stronger maximum takes the slot of the entry it is near",
		  { { 10, 3, 1500 }, { 3, 5, 1800 }, { 11, 5, 2500 } }, 7, 512,
		  { { 11, 5, 2500, 0 }, { 3, 5, 1800, 0 } } },
		{ "only the first near entry is compared",
		  { { 5, 5, 1100 }, { 9, 5, 3000 }, { 7, 7, 2000 } }, 10, 512,
		  { { 7, 7, 2000, 0 }, { 9, 5, 3000, 0 } } },
		{ "a weaker near candidate is dropped", { { 5, 5, 3000 }, { 6, 7, 2000 } }, 7, 512, { { 5, 5, 3000, 0 } } },
		{ "a plateau of two cells gives nothing", { { 5, 5, 2000 }, { 6, 5, 2000 } }, 7, 512, {} },
		{ "the response must exceed the threshold", { { 5, 5, 1000 }, { 12, 5, 1001 } }, 7, 512,
		  { { 12, 5, 1001, 0 } } },
		{ "a squared distance equal to the spacing is not near", { { 5, 5, 2000 }, { 7, 6, 2000 } }, 5, 512,
		  { { 5, 5, 2000, 0 }, { 7, 6, 2000, 0 } } },
		{ "nothing closer than the border", { { 2, 5, 5000 }, { 5, 2, 5000 }, { 17, 5, 5000 }, { 5, 9, 5000 } }, 7,
		  512, {} },
		{ "the scan stops when the list is full",
		  { { 4, 3, 1100 }, { 8, 3, 1200 }, { 12, 3, 1300 }, { 16, 3, 1400 }, { 4, 6, 1500 }, { 8, 6, 1600 },
		    { 12, 6, 1700 }, { 16, 6, 1800 }, { 4, 8, 1900 }, { 8, 8, 2000 } },
		  7, 3, { { 4, 3, 1100, 0 }, { 8, 3, 1200, 0 }, { 12, 3, 1300, 0 } } },
	};
	for (const auto &c : cases) {
		// Every case runs on a 20 x 12 response with border 3 and threshold 1000. The border case
		// shows the kept region is 3 <= x < 17 and 3 <= y < 9: (17, 5) and (5, 9) are dropped
		// along with (2, 5) and (5, 2).
		Matrix r = responseWith(20, 12, c.peaks);
		ByteImage kinds = kindMap(20, 12);
		// Nearness compares the squared distance with the spacing: (5, 5) and (7, 6) are 4 + 1 = 5
		// apart, which is below 7, so near, but with spacing 5 it is not near and both stay.
		EXPECT_EQ(scan(r.get(), kinds.get(), 3, 1000, c.spacing, c.capacity), c.expected) << c.name;
	}
}

TEST(G3CandidateScan, KindComesFromTheMapAndExcludedCellsAreSkipped)
{
	Matrix r = responseWith(20, 12, { { 5, 5, 2000 }, { 12, 5, 2000 }, { 12, 8, 1500 } });
	ByteImage kinds = kindMap(20, 12);
	kinds.get()[5][5] = 1;
	kinds.get()[5][12] = 255;
	// The 1 in the map becomes the candidate's kind, and 255 removes (12, 5) outright. (12, 8) is
	// 9 squared away from (12, 5), above the spacing 7, so it would stay anyway.
	EXPECT_EQ(scan(r.get(), kinds.get(), 3, 1000, 7, 512), (Entries{ { 5, 5, 2000, 1 }, { 12, 8, 1500, 0 } }));
	// A zero border still keeps the 3 x 3 test inside the matrix.
	Matrix edge = responseWith(6, 6, { { 0, 0, 9000 }, { 1, 1, 5000 } });
	ByteImage k6 = kindMap(6, 6);
	// (1, 1) is not a maximum because its neighbour (0, 0) is larger, and (0, 0) has no full 3 x 3
	// neighbourhood, so neither cell is reported.
	EXPECT_EQ(scan(edge.get(), k6.get(), 0, 1000, 7, 512), Entries{});
}

// ---- refinement -----------------------------------------------------------

// The response around (x, y) from a 3 x 3 table, zero elsewhere.
Matrix around(int w, int h, int x, int y, const int32_t (&t)[3][3])
{
	// Row dy + 1 of the table goes to image row y + dy, so t[0] is the row above. Callers keep (x,
	// y) at least one cell from every edge.
	Matrix m = filled(w, h, 0);
	for (int dy = -1; dy <= 1; ++dy)
		for (int dx = -1; dx <= 1; ++dx)
			m->rows[y + dy][x + dx] = t[dy + 1][dx + 1];
	return m;
}

Feature oneKeypointAt(int x, int y)
{
	Feature f(g3_alloc_features(1));
	f->keypoint_count = 1;
	f->keypoints[0].x = x;
	f->keypoints[0].y = y;
	// Preset to 77 so the tests can see refinement reset the angle of each kept keypoint to 0.
	f->keypoints[0].angle = 77;
	return f;
}

TEST(G3Refinement, NewtonStepOfAnOffCentrePeak)
{
	// R = K - 256 ((x - 1/4)^2 + (y + 1/4)^2) sampled at whole offsets:
	// dxx = dyy = -512, dxy = 0, G = -262144, g = -4.
	// dx = (256 + 1) / 2 = 128: U = -65536, offset (-65536 - 2) / -4 = 16384.
	// dy = (-256 + 1) / 2 = -127: V = 65024, offset (65024 - 2) / -4 = -16255.
	const int32_t K = 100000;
	// Each entry is K less the x term and the y term at its offset: 400, 16 and 144 for dx = -1, 0
	// and 1, and 144, 16 and 400 for dy = -1, 0 and 1.
	const int32_t t[3][3] = {
		{ K - 400 - 144, K - 16 - 144, K - 144 - 144 },
		{ K - 400 - 16, K - 16 - 16, K - 144 - 16 },
		{ K - 400 - 400, K - 16 - 400, K - 144 - 400 },
	};
	Matrix r = around(30, 30, 12, 14, t);
	Feature f = oneKeypointAt(12, 14);
	int32_t fx[1] = {}, fy[1] = {};
	// The call returns the kept count and writes fine positions in 16.16 fixed point, pixel times
	// 65536 plus a fractional offset: 16384 is a quarter pixel.
	ASSERT_EQ(g3_refine_keypoints(r.get(), f.get(), fx, fy, 10), 1);
	EXPECT_EQ(fx[0], 12 * 65536 + 16384);
	EXPECT_EQ(fy[0], 14 * 65536 - 16255);
	EXPECT_EQ(f->keypoints[0].angle, 0);
}

TEST(G3Refinement, NewtonStepRoundsItsDifferences)
{
	// dxx = -761, dyy = -730, dxy = (2 + 2) / 4 = 1, G = -555529, g = -9;
	// dx = (41 + 1) / 2 = 21, dy = (70 + 1) / 2 = 35: U = -15365, V = -26656;
	// offsets (-15365 - 4) / -9 = 1707 and (-26656 - 4) / -9 = 2962.
	const int32_t K = 100000;
	const int32_t t[3][3] = {
		{ K - 698, K - 400, K - 702 },
		{ K - 401, K, K - 360 },
		{ K - 698, K - 330, K - 700 },
	};
	Matrix r = around(30, 30, 12, 14, t);
	Feature f = oneKeypointAt(12, 14);
	int32_t fx[1] = {}, fy[1] = {};
	ASSERT_EQ(g3_refine_keypoints(r.get(), f.get(), fx, fy, 10), 1);
	EXPECT_EQ(fx[0], 12 * 65536 + 1707);
	EXPECT_EQ(fy[0], 14 * 65536 + 2962);

	// A step of exactly one pixel is kept: dxx = dyy = -2, dx = 2, so
	// U = -4 = G; g = -1 and the x offset is 4.
	const int32_t edge[3][3] = { { 990, 999, 990 }, { 997, 1000, 1001 }, { 990, 999, 990 } };
	Matrix r2 = around(20, 20, 9, 9, edge);
	Feature f2 = oneKeypointAt(9, 9);
	ASSERT_EQ(g3_refine_keypoints(r2.get(), f2.get(), fx, fy, 10), 1);
	EXPECT_EQ(fx[0], 9 * 65536 + 4);
	// The y offset is 0 because the cells above and below the centre are equal (999 and 999), so
	// the y difference vanishes.
	EXPECT_EQ(fy[0], 9 * 65536);
}

TEST(G3Refinement, DropsFlatAndRunawayPeaksAndThoseTooNearTheFarEdges)
{
	// A symmetric peak gives zero first differences and so zero offsets. The flat table has no
	// curvature at all and is dropped.
	const int32_t centred[3][3] = { { 9000, 9500, 9000 }, { 9500, 10000, 9500 }, { 9000, 9500, 9000 } };
	const int32_t flat[3][3] = { { 500, 500, 500 }, { 500, 500, 500 }, { 500, 500, 500 } };
	// dxx = dyy = -10, dxy = 9, dx = dy = 10: |U| = 190 > |G| = 19.
	const int32_t runaway[3][3] = { { 500, 985, 500 }, { 985, 1000, 1005 }, { 500, 1005, 534 } };
	const struct {
		const char *name;
		const int32_t (*table)[3];
		int x, y;
		bool kept;
	} cases[] = {
		{ "centred", centred, 9, 9, true },   { "flat", flat, 9, 9, false },
		{ "runaway", runaway, 9, 9, false },  { "right margin", centred, 10, 9, false },
		{ "bottom margin", centred, 9, 10, false }, { "left edge is not limited", centred, 1, 1, true },
	};
	for (const auto &c : cases) {
		// The row pointer stored in the case table is cast back to a whole 3 x 3 array so around()
		// can take it by reference.
		Matrix r = around(20, 20, c.x, c.y, *reinterpret_cast<const int32_t(*)[3][3]>(c.table));
		Feature f = oneKeypointAt(c.x, c.y);
		int32_t fx[1] = {}, fy[1] = {};
		// The last argument, 10, is the far margin: in a 20-pixel image x = 9 is kept and x = 10
		// is dropped, and likewise for y. The left and top edges have no such limit, so (1, 1)
		// survives.
		EXPECT_EQ(g3_refine_keypoints(r.get(), f.get(), fx, fy, 10), c.kept ? 1 : 0) << c.name;
		EXPECT_EQ(f->keypoint_count, c.kept ? 1 : 0) << c.name;
		if (c.kept) {
			EXPECT_EQ(fx[0], c.x * 65536) << c.name;
			EXPECT_EQ(fy[0], c.y * 65536) << c.name;
		}
	}
}

TEST(G3Refinement, CompactsTheKeptKeypointsInOrder)
{
	const int32_t peak[3][3] = { { 9000, 9500, 9000 }, { 9500, 10000, 9500 }, { 9000, 9500, 9000 } };
	Matrix r = filled(40, 20, 0);
	for (int x : { 4, 12, 28 })
		for (int dy = -1; dy <= 1; ++dy)
			for (int dx = -1; dx <= 1; ++dx)
				r->rows[5 + dy][x + dx] = peak[dy + 1][dx + 1];
	Feature f(g3_alloc_features(4));
	const int xs[] = { 4, 20, 12, 28 }; // 20 is flat, 28 too near the right edge
	for (int i = 0; i < 4; ++i) {
		f->keypoints[i].x = xs[i];
		f->keypoints[i].y = 5;
		f->keypoints[i].response = 100 + i;
		f->keypoints[i].kind = uint8_t(i & 1);
		f->keypoints[i].angle = 33;
	}
	f->keypoint_count = 4;
	int32_t fx[4] = {}, fy[4] = {};
	// With 12 as the last argument in a 40-wide image, x = 28 is not below 40 - 12 and is dropped.
	// The flat one at 20 goes as well, leaving 2.
	ASSERT_EQ(g3_refine_keypoints(r.get(), f.get(), fx, fy, 12), 2);
	EXPECT_EQ(f->keypoints[0].x, 4);
	EXPECT_EQ(f->keypoints[1].x, 12);
	// The third input, response 102 with kind 2 & 1 = 0, moves down into slot 1. Its angle is
	// reset from 33 to 0.
	EXPECT_EQ(f->keypoints[1].response, 102);
	EXPECT_EQ(f->keypoints[1].kind, 0);
	EXPECT_EQ(f->keypoints[1].angle, 0);
	// The fine x array is compacted alongside, so fx[1] belongs to the keypoint at x = 12.
	EXPECT_EQ(fx[1], 12 * 65536);
}

// ---- orientation ----------------------------------------------------------

struct GradientScene {
	// The scene owns both gradient matrices while ctx only borrows their pointers, so the scene
	// must outlive every call made with its ctx. The ctx{} initialiser leaves every other context
	// field zero.
	Matrix gx, gy;
	g3_extract_context ctx{};
	GradientScene(int w, int h, std::function<int32_t(int, int)> fx, std::function<int32_t(int, int)> fy)
		: gx(matrixOf(w, h, fx)), gy(matrixOf(w, h, fy))
	{
		ctx.gx = gx.get();
		ctx.gy = gy.get();
		ctx.width = w;
		ctx.height = h;
	}
};

std::function<int32_t(int, int)> constant(int32_t v)
{
	return [v](int, int) { return v; };
}

// 45 bins of 8 degrees, windows of 8 bins, sampling step 2.
struct Angle {
	int32_t angle = 0;
	int window = 0;
	// One record per bin: 45 matches the bin count passed to compute_feature_angle.
	std::vector<g3_orientation_window> windows = std::vector<g3_orientation_window>(45);
};

Angle angleAt(const GradientScene &s, int x, int y, int least = 0, int step = 2)
{
	Angle a;
	// The work area is 2 x (bins + window) long and filled with 12345 rather than zero, so any
	// slot read before being cleared would show in the result.
	std::vector<int64_t> hist(2 * (45 + 8), 12345);
	// The return value is the chosen window index, or -1 when there is none.
	a.window = compute_feature_angle(x, y, &a.angle, &s.ctx, step, a.windows.data(), least, hist.data(), 45, 8, 3);
	return a;
}

TEST(G3Orientation, UniformGradientGivesItsDirectionAndTheFirstWindowHoldingIt)
{
	const struct {
		int32_t gx, gy;
		int angle, window;
	} cases[] = {
		{ 500, 500, 45, 0 },   // bin 5: windows 0..5 hold it, the first wins
		{ -700, 0, 180, 15 },  // bin 22
		{ 300, -300, 315, 32 }, // bin 39
		{ 0, 900, 90, 4 },     // bin 11
		{ 800, 0, 0, 0 },      // bin 0, also held by the wrapped windows 38..44
	};
	for (const auto &c : cases) {
		// The q table in the edge test spans 5 steps each way, 10 pixels at step 2 from (16, 16),
		// so every sample lies inside the 33 x 33 scene. Its full 11 x 11 weight sum is 4 x 5311
		// less the shared axes, which gives 15641.
		GradientScene s(33, 33, constant(c.gx), constant(c.gy));
		const Angle a = angleAt(s, 16, 16);
		EXPECT_EQ(a.angle, c.angle) << c.gx << "," << c.gy;
		EXPECT_EQ(a.window, c.window) << c.gx << "," << c.gy;
		// Every window holding the bin has the whole weighted sum, 15641 x g.
		EXPECT_EQ(a.windows[c.window].sx, 15641LL * c.gx);
		EXPECT_EQ(a.windows[c.window].sy, 15641LL * c.gy);
	}
}

TEST(G3Orientation, WindowsAwayFromTheDirectionAreEmpty)
{
	GradientScene s(33, 33, constant(500), constant(500));
	const Angle a = angleAt(s, 16, 16);
	// Bin 5 lies in windows 0..5 and in the wrapped windows 43 and 44.
	for (int i = 6; i <= 42; ++i)
		EXPECT_EQ(a.windows[i].m, 0) << i;
	EXPECT_EQ(a.windows[43].m, a.windows[0].m);
	// Window strength is the squared norm of the rounded sums: 15641 x 500 = 7820500, and (7820500
	// + 4096) / 8192 = 955, so sx and sy each give 955 and m = 2 x 955^2.
	const int64_t q = (15641LL * 500 + 4096) / 8192;
	EXPECT_EQ(a.windows[0].m, 2 * q * q);
}

TEST(G3Orientation, NoGradientGivesNoAngle)
{
	GradientScene s(33, 33, constant(0), constant(0));
	const Angle a = angleAt(s, 16, 16);
	// With every gradient zero, both the angle and the window come back as -1.
	EXPECT_EQ(a.angle, -1);
	EXPECT_EQ(a.window, -1);
}

TEST(G3Orientation, LeastStrengthRefusesWeakWindows)
{
	// q(15641 x 209) = 399: 399^2 < 400^2; q(15641 x 210) = 401.
	const struct {
		int32_t g;
		int least;
		int angle;
	} cases[] = {
		{ 209, 400, -1 }, { 210, 400, 0 }, { 209, 0, 0 }, { 1, 0, 0 },
		{ 210, 401, 0 },  // exactly the least strength: 401^2 is not above m
		{ 4096, 7821, 0 }, // 15641 x 4096 / 8192 = 7820.5 rounds up to 7821
	};
	for (const auto &c : cases) {
		GradientScene s(33, 33, constant(c.g), constant(0));
		// Only gx is non-zero here, so m = q^2. A window is refused only when least squared
		// exceeds it: 209 gives 399^2 = 159201 < 160000.
		EXPECT_EQ(angleAt(s, 16, 16, c.least).angle, c.angle) << c.g << " " << c.least;
	}
	// Too weak to round to anything: no window has any strength.
	GradientScene faint(33, 33, constant(0), constant(0));
	faint.gx->rows[16][16] = 9; // 425 x 9 / 8192 rounds to 0
	EXPECT_EQ(angleAt(faint, 16, 16).angle, -1);
}

TEST(G3Orientation, SamplesOutsideTheImageAreSkipped)
{
	// With the keypoint at the bottom-left corner (0, 11), only samples up and to the right fall
	// inside the 12 x 12 scene.
	GradientScene s(12, 12, constant(0), constant(400));
	for (int step : { 1, 2 }) {
		const Angle a = angleAt(s, 0, 11, 0, step);
		EXPECT_EQ(a.angle, 90) << step;
		// Only the quadrant i >= 0, j <= 0 (rows above, columns right) is in.
		int64_t w = 0;
		const int q[6][6] = { { 0, 0, 28, 42, 53, 57 },	     { 0, 33, 57, 86, 109, 118 },
				      { 28, 57, 101, 150, 191, 207 }, { 42, 86, 150, 224, 285, 308 },
				      { 53, 109, 191, 285, 362, 392 }, { 57, 118, 207, 308, 392, 425 } };
		// For both steps every index passes the test (11 - 2 x 5 = 1 >= 0 and 2 x 5 = 10 < 12), so
		// both runs expect the full quadrant weight 5311 times 400.
		for (int j = 0; j <= 5; ++j)
			for (int i = 0; i <= 5; ++i)
				if (11 - step * j >= 0 && step * i < 12)
					w += q[5 - j][5 - i];
		EXPECT_EQ(a.windows[a.window].sy, w * 400) << step;
	}
}

TEST(G3Orientation, RefusesUnusableArguments)
{
	GradientScene s(33, 33, constant(100), constant(0));
	int32_t angle = 5;
	// 106 = 2 x (45 + 8), the work-area size this bin and window count need.
	std::vector<int64_t> hist(106);
	// A null work area is refused and the angle is set to -1 first; the calls that follow check a
	// window of 46 wider than the 45 bins and a null context.
	EXPECT_EQ(compute_feature_angle(16, 16, &angle, &s.ctx, 2, nullptr, 0, nullptr, 45, 8, 3), -1);
	EXPECT_EQ(angle, -1);
	EXPECT_EQ(compute_feature_angle(16, 16, &angle, &s.ctx, 2, nullptr, 0, hist.data(), 45, 46, 3), -1);
	EXPECT_EQ(compute_feature_angle(16, 16, &angle, nullptr, 2, nullptr, 0, hist.data(), 45, 8, 3), -1);
	// Without window records the angle still comes out.
	EXPECT_EQ(compute_feature_angle(16, 16, &angle, &s.ctx, 2, nullptr, 0, hist.data(), 45, 8, 3), 0);
	EXPECT_EQ(angle, 0);
}

// ---- detection ------------------------------------------------------------

// A smoothed random texture pushed toward two levels, so that it has the
// contrast of ridges and valleys, on the 0..8192 scale.
Matrix texture(int w, int h, uint64_t seed)
{
	Lcg rng(seed);
	Matrix m = matrixOf(w, h, [&](int, int) { return rng.in(0, 8192); });
	// EXPECT because the helper returns a value. A failed smoothing is reported, but the test goes
	// on with the unsmoothed matrix.
	EXPECT_EQ(gaussian_1D_convolution(m.get(), nullptr, 20), 0);
	const std::vector<int32_t> v = values(m.get());
	double mean = 0, var = 0;
	for (int32_t x : v)
		mean += x;
	mean /= double(v.size());
	for (int32_t x : v)
		var += (x - mean) * (x - mean);
	const double sd = std::sqrt(var / double(v.size()));
	// 4096 (1 + tanh(1.5 z)) maps a z-score into 0 .. 8192: z = 1 gives about 7804 and z = -1
	// about 389, so most cells gather near the two ends.
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x)
			m->rows[y][x] = int32_t(std::lround(4096 * (1 + std::tanh(1.5 * (m->rows[y][x] - mean) / sd))));
	return m;
}

// A window of a generated master finger's ridge pattern (dark ridges on the
// 0..8192 scale), smoothed as the extraction smooths its images.
Matrix ridges(uint64_t seed, int x0, int y0, int w, int h)
{
	const kvfpgen::MasterFinger master(seed);
	Matrix canvas = matrixOf(kvfpgen::MasterFinger::kWidth, kvfpgen::MasterFinger::kHeight, [&](int x, int y) {
		return int32_t(std::lround(4096 - 3500 * master.ridgeAt(x, y)));
	});
	EXPECT_EQ(gaussian_1D_convolution(canvas.get(), nullptr, 13), 0);
	// The window is cut after the whole canvas is smoothed, so its edge cells hold values smoothed
	// with real neighbours. That is why two overlapping windows agree cell for cell.
	return matrixOf(w, h, [&](int x, int y) { return canvas->rows[y0 + y][x0 + x]; });
}

// Runs the detector on a copy of the image with a kind map of kind (and
// exclusions), leaving the context for inspection.
struct Detection {
	Context ctx;
	Feature feature;
};

Detection detect(const g3_matrix *image, const g3_option *opt,
		 const std::function<uint8_t(int, int)> &kind = [](int, int) { return uint8_t(0); })
{
	// The feature starts null and each early return keeps it null, so a failed set-up looks to
	// callers like a detector that gave nothing.
	Detection d{ Context(alloc_extract(opt)), nullptr };
	g3_extract_context *c = d.ctx.get();
	if (!c)
		return d;
	c->width = image->width;
	c->height = image->height;
	// The detector works on a clone, so the caller's matrix stays as it was and can be reused for
	// another run.
	c->smoothed = matrix_clone(image);
	c->kind_map = G3AllocByteImage(image->width, image->height);
	if (!c->smoothed || !c->kind_map)
		return d;
	for (int y = 0; y < image->height; ++y)
		for (int x = 0; x < image->width; ++x)
			c->kind_map[y][x] = kind(x, y);
	d.feature.reset(feature_detection(c, opt));
	return d;
}

int circularDistance(int a, int b)
{
	// Folds the difference onto 0 .. 180: 350 and 10 give 340 % 360 = 340, then min(340, 20) = 20.
	const int d = std::abs(a - b) % 360;
	return std::min(d, 360 - d);
}

int hamming(const g3_keypoint &a, const g3_keypoint &b)
{
	int n = 0;
	// Counts differing bits over all G3_DESCRIPTOR_BYTES, including any trailing bytes beyond the
	// 61 the reference digests cover.
	for (int i = 0; i < G3_DESCRIPTOR_BYTES; ++i)
		n += __builtin_popcount(unsigned(a.descriptor[i] ^ b.descriptor[i]));
	return n;
}

TEST(G3Detection, FindsBlobsWithTheirKindAndTheSlopeDirection)
{
	// Faint bright and dark Gaussian spots on a steep slope: every gradient
	// sample around a spot points within a window of the slope's direction.
	struct Blob {
		int x, y, sign;
	};
	const Blob blobs[] = { { 22, 20, 1 }, { 52, 24, -1 }, { 30, 52, -1 }, { 66, 50, 1 } };
	const struct {
		int sx, sy, angle;
	} slopes[] = { { 600, 0, 0 }, { 0, 600, 90 }, { -600, 0, 180 } };
	for (const auto &slope : slopes) {
		SCOPED_TRACE(slope.angle);
		Matrix img = matrixOf(96, 80, [&](int x, int y) {
			// A slope of 600 per pixel over a base of 40000 swamps the 1500-high spots of sigma
			// 3.5, so the gradient direction around each spot follows the slope.
			double v = 40000 + double(slope.sx) * x + double(slope.sy) * y;
			for (const Blob &b : blobs)
				v += b.sign * 1500.0 *
				     std::exp(-((x - b.x) * (x - b.x) + (y - b.y) * (y - b.y)) / (2 * 3.5 * 3.5));
			return int32_t(std::lround(v));
		});
		Option opt = defaults();
		// Lowered to 200 because the faint spots give weak responses; each kept keypoint must
		// still exceed it.
		opt->opt_response_threshold = 200;
		// The last spot lies on excluded cells.
		Detection d = detect(img.get(), opt.get(), [](int x, int y) {
			return uint8_t(std::abs(x - 66) <= 3 && std::abs(y - 50) <= 3 ? 255 : 0);
		});
		ASSERT_TRUE(d.feature);
		const g3_feature *f = d.feature.get();
		// Three, because the fourth spot at (66, 50) sits on cells marked 255. The rest come out
		// in scan order, by row: y 20, 24, then 52.
		ASSERT_EQ(f->keypoint_count, 3);
		for (int i = 0; i < 3; ++i) {
			const g3_keypoint &k = f->keypoints[i];
			SCOPED_TRACE(i);
			EXPECT_LE(std::abs(k.x - blobs[i].x), 1);
			EXPECT_LE(std::abs(k.y - blobs[i].y), 1);
			// Bright spots curve down along x.
			EXPECT_EQ(k.kind, blobs[i].sign > 0 ? 1 : 0);
			EXPECT_LE(circularDistance(k.angle, slope.angle), 3) << k.angle;
			EXPECT_GT(k.response, 200);
		}
		// The detector consumed its work and kept the first derivatives.
		EXPECT_EQ(d.ctx->kind_map, nullptr);
		EXPECT_EQ(d.ctx->response, nullptr);
		EXPECT_EQ(d.ctx->gxx, nullptr);
		EXPECT_EQ(d.ctx->fine_x, nullptr);
		EXPECT_NE(d.ctx->gx, nullptr);
		EXPECT_NE(d.ctx->gy, nullptr);
	}
}

// ---- reference scenes -------------------------------------------------------

// 4096 plus 40 quadratic bumps, amp x (r2 - d2) / r2 within each, placed by
// an Lcg: centre, squared radius 9..64, amplitude 500..6000 and its sign.
Matrix bumpScene(uint64_t seed, int w, int h, int bumps)
{
	Lcg rng(seed);
	struct Bump {
		int x, y, r2, amp;
	};
	std::vector<Bump> list;
	for (int i = 0; i < bumps; ++i) {
		Bump b{};
		b.x = rng.in(0, w - 1);
		b.y = rng.in(0, h - 1);
		b.r2 = rng.in(9, 64);
		b.amp = rng.in(500, 6000);
		// The sign comes from the low bit of a further draw, so each bump consumes five draws and
		// the whole scene follows from the seed alone.
		b.amp = (rng.next() & 1) ? b.amp : -b.amp;
		list.push_back(b);
	}
	return matrixOf(w, h, [&](int x, int y) {
		int32_t v = 4096;
		for (const Bump &b : list) {
			const int d2 = (x - b.x) * (x - b.x) + (y - b.y) * (y - b.y);
			if (d2 < b.r2)
				v += b.amp * (b.r2 - d2) / b.r2;
		}
		return v;
	});
}

uint32_t fnv1a(const uint8_t *bytes, int n)
{
	// The standard 32-bit FNV-1a offset basis and prime, so one number stands for a whole 61-byte
	// descriptor in the reference table.
	uint32_t h = 2166136261u;
	for (int i = 0; i < n; ++i)
		h = (h ^ bytes[i]) * 16777619u;
	return h;
}

struct RefKeypoint {
	int x, y, response, kind, angle;
	uint32_t digest; // FNV-1a of the 61 descriptor bytes
};

// The keypoints of one scene under three settings, worked out with an
// independent transcription of the detector (detect_reference.py beside
// this file): responses rounded and capped at 8191, the scan from the
// border, refinement margins and orientation steps by patch radius, the
// orientation windows of the code, least strength and the secondary
// orientations (up to twice the kept count), and the descriptors.
TEST(G3Detection, ReferenceScenesGiveTheWorkedOutKeypoints)
{
	const struct {
		const char *name;
		// dedup feeds opt_dedup_pairs, and count is the exact keypoint total expected, main
		// keypoints and secondary copies together.
		int border, threshold, radius, code, least, dedup, count;
		std::vector<RefKeypoint> keypoints;
	} cases[] = {
		{ "configured type 29", 9, 840, 9, 648, 400, 900, 18,
		  {
			{ 10, 11, 1336, 0, 78, 0x31b624f2u },
			{ 24, 11, 8191, 0, 161, 0x97438eafu },
			{ 18, 13, 3418, 1, 156, 0xccf2573bu },
			{ 39, 17, 8191, 1, 338, 0xea367536u },
			{ 73, 19, 8191, 0, 24, 0xa973efb1u },
			{ 14, 21, 1098, 0, 236, 0x5e1b7c04u },
			{ 47, 22, 1567, 0, 168, 0x14740de9u },
			{ 79, 24, 5887, 1, 25, 0x77d78dcau },
			{ 37, 25, 3106, 0, 333, 0x80c2de6du },
			{ 45, 28, 2962, 1, 181, 0x2989a582u },
			{ 54, 34, 3322, 0, 8, 0x943480ffu },
			{ 46, 37, 1810, 1, 208, 0xa85e399cu },
			{ 59, 41, 5565, 1, 357, 0x5e2e704bu },
			{ 54, 43, 1459, 0, 356, 0xb4fe98d1u },
			{ 49, 47, 8191, 0, 205, 0x12f36393u },
			{ 30, 52, 942, 1, 225, 0xadce1099u },
			{ 56, 56, 5790, 1, 53, 0xfca49090u },
			{ 49, 47, 8191, 0, 42, 0x9a64c26bu },
		  } },
		{ "patch radius 6, orientation code 8", 5, 1000, 6, 8, 0, 0, 22,
		  {
			{ 10, 11, 1336, 0, 76, 0x7f363d93u },
			{ 24, 11, 8191, 0, 163, 0x36c61ca7u },
			{ 18, 13, 3418, 1, 160, 0xb6486dd0u },
			{ 39, 17, 8191, 1, 75, 0x5b8ab1eeu },
			{ 73, 19, 8191, 0, 34, 0x68512ea6u },
			{ 14, 21, 1098, 0, 238, 0x302b1cf9u },
			{ 47, 22, 1567, 0, 163, 0xfca58dedu },
			{ 79, 24, 5887, 1, 30, 0xbaa0197bu },
			{ 37, 25, 3106, 0, 331, 0x890c8b00u },
			{ 45, 28, 2962, 1, 181, 0xde36d4feu },
			{ 54, 34, 3322, 0, 17, 0x12c37506u },
			{ 46, 37, 1810, 1, 208, 0xd19033f2u },
			{ 77, 38, 3164, 1, 248, 0x36e49819u },
			{ 12, 40, 2596, 1, 230, 0x1272e077u },
			{ 59, 41, 5565, 1, 355, 0x360c1feeu },
			{ 54, 43, 1459, 0, 346, 0x0a45b840u },
			{ 86, 45, 1817, 0, 256, 0xb53c82aeu },
			{ 49, 47, 8191, 0, 185, 0xb2a1b824u },
			{ 56, 56, 5790, 1, 65, 0x33178278u },
			{ 8, 58, 3306, 1, 247, 0x179823adu },
			{ 36, 59, 3967, 0, 342, 0x922b8fe2u },
			{ 85, 59, 7664, 0, 359, 0xa4b193d9u },
		  } },
		{ "secondary orientations at 100 / 1024", 9, 840, 9, 648, 0, 100, 43,
		  {
			{ 10, 11, 1336, 0, 78, 0x31b624f2u },
			{ 24, 11, 8191, 0, 161, 0x97438eafu },
			{ 18, 13, 3418, 1, 156, 0xccf2573bu },
			{ 39, 17, 8191, 1, 338, 0xea367536u },
			{ 73, 19, 8191, 0, 24, 0xa973efb1u },
			{ 14, 21, 1098, 0, 236, 0x5e1b7c04u },
			{ 47, 22, 1567, 0, 168, 0x14740de9u },
			{ 79, 24, 5887, 1, 25, 0x77d78dcau },
			{ 37, 25, 3106, 0, 333, 0x80c2de6du },
			{ 45, 28, 2962, 1, 181, 0x2989a582u },
			{ 54, 34, 3322, 0, 8, 0x943480ffu },
			{ 46, 37, 1810, 1, 208, 0xa85e399cu },
			{ 77, 38, 3164, 1, 250, 0x03159e1fu },
			{ 12, 40, 2596, 1, 46, 0x6dca062du },
			{ 59, 41, 5565, 1, 357, 0x5e2e704bu },
			{ 54, 43, 1459, 0, 356, 0xb4fe98d1u },
			{ 49, 47, 8191, 0, 205, 0x12f36393u },
			{ 30, 52, 942, 1, 225, 0xadce1099u },
			{ 66, 55, 977, 1, 201, 0x4874d1d2u },
			{ 56, 56, 5790, 1, 53, 0xfca49090u },
			{ 36, 59, 3967, 0, 221, 0x60e2781bu },
			{ 85, 59, 7664, 0, 5, 0x8748065au },
			{ 24, 11, 8191, 0, 250, 0x265e0f17u },
			{ 24, 11, 8191, 0, 95, 0x576c9811u },
			{ 18, 13, 3418, 1, 230, 0x7d464ff9u },
			{ 18, 13, 3418, 1, 74, 0x38736519u },
			{ 39, 17, 8191, 1, 150, 0x04204c08u },
			{ 39, 17, 8191, 1, 61, 0x5f2cb57eu },
			{ 73, 19, 8191, 0, 131, 0xcc07e44au },
			{ 73, 19, 8191, 0, 295, 0xacb8713eu },
			{ 73, 19, 8191, 0, 209, 0xadcdc547u },
			{ 47, 22, 1567, 0, 322, 0x3f12353cu },
			{ 79, 24, 5887, 1, 93, 0xaf368c94u },
			{ 45, 28, 2962, 1, 328, 0xe540fca1u },
			{ 54, 34, 3322, 0, 209, 0x0a9be39eu },
			{ 54, 34, 3322, 0, 287, 0xfbbbe800u },
			{ 46, 37, 1810, 1, 335, 0xbcde079cu },
			{ 77, 38, 3164, 1, 336, 0x61615ce3u },
			{ 77, 38, 3164, 1, 164, 0xaa51312fu },
			{ 77, 38, 3164, 1, 73, 0xb12ec872u },
			{ 12, 40, 2596, 1, 226, 0x5a12a385u },
			{ 12, 40, 2596, 1, 166, 0xaa1d1a40u },
			{ 12, 40, 2596, 1, 298, 0xc4fed784u },
		  } },
	};
	// Every reference value belongs to exactly this scene: changing the seed, size or bump count
	// invalidates all the positions and digests below.
	Matrix scene = bumpScene(29, 96, 72, 40);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		Option opt = defaults();
		opt->opt_border = c.border;
		opt->opt_response_threshold = c.threshold;
		opt->opt_patch_radius = c.radius;
		opt->opt_orientation_code = c.code;
		opt->opt_orientation_min_strength = c.least;
		opt->opt_dedup_pairs = c.dedup;
		Detection d = detect(scene.get(), opt.get());
		ASSERT_TRUE(d.feature);
		const g3_feature *f = d.feature.get();
		ASSERT_EQ(f->keypoint_count, c.count);
		// Entries are compared in order, so the list also fixes output order. In the third case
		// the first 22 are main keypoints and the 21 after them are copies at main positions with
		// other angles. In the first case only the last entry, a second (49, 47), is such a copy.
		for (int i = 0; i < c.count; ++i) {
			const g3_keypoint &k = f->keypoints[i];
			const RefKeypoint &e = c.keypoints[size_t(i)];
			EXPECT_EQ(k.x, e.x) << i;
			EXPECT_EQ(k.y, e.y) << i;
			EXPECT_EQ(k.response, e.response) << i;
			EXPECT_EQ(k.kind, e.kind) << i;
			EXPECT_EQ(k.angle, e.angle) << i;
			EXPECT_EQ(fnv1a(k.descriptor, 61), e.digest) << i;
		}
	}
}

TEST(G3Detection, FlatImageGivesAnEmptyFeature)
{
	Matrix img = filled(60, 50, 4096);
	Option opt = defaults();
	Detection d = detect(img.get(), opt.get());
	ASSERT_TRUE(d.feature);
	// A flat image yields an allocated feature with no keypoints rather than null.
	EXPECT_EQ(d.feature->keypoint_count, 0);
}

TEST(G3Detection, RefusesAContextWithoutItsInputs)
{
	Option opt = defaults();
	Context ctx(alloc_extract(opt.get()));
	// A fresh context has neither the smoothed image nor the kind map, so detection refuses it,
	// exactly as it refuses a null context.
	EXPECT_EQ(feature_detection(ctx.get(), opt.get()), nullptr);
	EXPECT_EQ(feature_detection(nullptr, opt.get()), nullptr);
	ctx->width = 30;
	ctx->height = 30;
	ctx->smoothed = matrix_create(30, 29); // disagrees with the size
	ctx->kind_map = G3CAllocByteImage(30, 30);
	EXPECT_EQ(feature_detection(ctx.get(), opt.get()), nullptr);
	// Even with a usable context the option is required.
	EXPECT_EQ(feature_detection(ctx.get(), nullptr), nullptr);
}

// Quarter turn: (x, y) goes to (H - 1 - y, x) and directions gain 90
// degrees.
Matrix quarterTurn(const g3_matrix *m)
{
	return matrixOf(m->height, m->width, [m](int x, int y) { return m->rows[m->height - 1 - x][y]; });
}

TEST(G3Detection, QuarterTurnOfTheImageTurnsKeypointsAnglesAndKeepsDescriptors)
{
	const struct {
		const char *name;
		Matrix img;
	} cases[] = { { "texture", texture(110, 90, 21) }, { "ridges", ridges(7, 60, 80, 160, 150) } };
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const int W = c.img->width, H = c.img->height;
		Matrix turned = quarterTurn(c.img.get());
		Option opt = defaults();
		Detection a = detect(c.img.get(), opt.get());
		Detection b = detect(turned.get(), opt.get());
		ASSERT_TRUE(a.feature && b.feature);
		int considered = 0, matched = 0, hammingSum = 0;
		for (int i = 0; i < a.feature->keypoint_count; ++i) {
			const g3_keypoint &k = a.feature->keypoints[i];
			// Only keypoints at least 14 pixels from every edge are checked, where the turned
			// image holds the same surroundings.
			if (k.x < 14 || k.y < 14 || k.x > W - 15 || k.y > H - 15)
				continue;
			++considered;
			const int ex = H - 1 - k.y, ey = k.x;
			const g3_keypoint *best = nullptr;
			for (int j = 0; j < b.feature->keypoint_count; ++j) {
				const g3_keypoint &t = b.feature->keypoints[j];
				// A match lies within one pixel of the turned position, has the same kind, and has
				// an angle within 12 degrees of the original plus 90. Among several matches the
				// one with the fewest differing descriptor bits is kept.
				if (std::abs(t.x - ex) <= 1 && std::abs(t.y - ey) <= 1 && t.kind == k.kind &&
				    circularDistance(t.angle, (k.angle + 90) % 360) <= 12 &&
				    (!best || hamming(t, k) < hamming(*best, k)))
					best = &t;
			}
			if (best) {
				++matched;
				hammingSum += hamming(*best, k);
			}
		}
		ASSERT_GE(considered, 8);
		// At least nine in ten of the considered keypoints must find a turned match.
		EXPECT_GE(matched * 10, considered * 9) << matched << " of " << considered;
		// Unrelated descriptors differ in about half of their 486 bits.
		EXPECT_LE(hammingSum, matched * 486 / 6) << "mean " << (matched ? hammingSum / matched : 0);
	}
}

TEST(G3Detection, ShiftedWindowGivesTheSameKeypointsShifted)
{
	// Two windows of one smoothed ridge pattern, the second 5 columns right
	// and 3 rows down: away from the edges everything is the same.
	const int W = 130, H = 110, dx = 5, dy = 3;
	// The second window starts dx and dy further into the same canvas, so content at (x, y) in a
	// appears at (x - 5, y - 3) in b.
	Matrix a = ridges(11, 70, 90, W, H);
	Matrix b = ridges(11, 70 + dx, 90 + dy, W, H);
	Option opt = optionFor29();
	Detection da = detect(a.get(), opt.get());
	Detection db = detect(b.get(), opt.get());
	ASSERT_TRUE(da.feature && db.feature);
	int considered = 0;
	for (int i = 0; i < da.feature->keypoint_count; ++i) {
		const g3_keypoint &k = da.feature->keypoints[i];
		// A 30-pixel margin keeps the checked keypoints away from both windows' edges, where the
		// shifted content differs.
		if (k.x < 30 || k.y < 30 || k.x > W - 30 || k.y > H - 30)
			continue;
		++considered;
		bool same = false;
		for (int j = 0; j < db.feature->keypoint_count && !same; ++j) {
			const g3_keypoint &t = db.feature->keypoints[j];
			// Everything must agree exactly, descriptor bytes included: a shift leaves the integer
			// arithmetic unchanged.
			same = t.x == k.x - dx && t.y == k.y - dy && t.angle == k.angle && t.kind == k.kind &&
			       t.response == k.response && std::memcmp(t.descriptor, k.descriptor, sizeof t.descriptor) == 0;
		}
		EXPECT_TRUE(same) << "keypoint at " << k.x << "," << k.y << " angle " << k.angle;
	}
	EXPECT_GE(considered, 10);
}

TEST(G3Detection, RidgesGainSecondaryKeypointsAtTheOppositeDirection)
{
	// Both flanks of a ridge pull the orientation histogram; with the type-29
	// settings a keypoint whose second direction is strong enough is
	// duplicated at the same place with that angle.
	Matrix img = ridges(3, 80, 100, 120, 100);
	Option opt = optionFor29();
	Detection d = detect(img.get(), opt.get());
	ASSERT_TRUE(d.feature);
	const g3_feature *f = d.feature.get();
	int twins = 0;
	for (int i = 0; i < f->keypoint_count; ++i)
		for (int j = i + 1; j < f->keypoint_count; ++j)
			if (f->keypoints[i].x == f->keypoints[j].x && f->keypoints[i].y == f->keypoints[j].y) {
				// Twins at one place must differ by more than 32 degrees, so they are distinct
				// directions rather than a repeat of one.
				EXPECT_GT(circularDistance(f->keypoints[i].angle, f->keypoints[j].angle), 32);
				++twins;
			}
	EXPECT_GT(twins, 0);
}

TEST(G3Detection, SecondaryOrientationsFollowTheMainKeypoints)
{
	Matrix img = texture(110, 90, 22);
	Option plain = defaults();
	Option dedup = defaults();
	dedup->opt_dedup_pairs = 600;
	Detection a = detect(img.get(), plain.get());
	Detection b = detect(img.get(), dedup.get());
	ASSERT_TRUE(a.feature && b.feature);
	const g3_feature *fa = a.feature.get(), *fb = b.feature.get();
	ASSERT_GT(fa->keypoint_count, 5);
	ASSERT_GT(fb->keypoint_count, fa->keypoint_count);
	// The main keypoints come first and are those of the plain run.
	for (int i = 0; i < fa->keypoint_count; ++i)
		ASSERT_EQ(0, std::memcmp(&fa->keypoints[i], &fb->keypoints[i], sizeof(g3_keypoint))) << i;
	// Secondary copies never outnumber the main keypoints, so the total stays at most twice the
	// plain count.
	EXPECT_LE(fb->keypoint_count, 2 * fa->keypoint_count);
	for (int i = fa->keypoint_count; i < fb->keypoint_count; ++i) {
		const g3_keypoint &e = fb->keypoints[i];
		bool found = false;
		for (int j = 0; j < fa->keypoint_count && !found; ++j) {
			const g3_keypoint &m = fa->keypoints[j];
			// A copy at the same place with an angle more than a window away.
			found = m.x == e.x && m.y == e.y && m.kind == e.kind && m.response == e.response &&
				circularDistance(m.angle, e.angle) > 32;
		}
		EXPECT_TRUE(found) << i;
	}
}

TEST(G3Detection, LeastStrengthOnlyRemovesKeypoints)
{
	Matrix img = texture(110, 90, 23);
	Option plain = defaults();
	Option strict = defaults();
	strict->opt_orientation_min_strength = 400;
	Detection a = detect(img.get(), plain.get());
	Detection b = detect(img.get(), strict.get());
	ASSERT_TRUE(a.feature && b.feature);
	ASSERT_LT(b.feature->keypoint_count, a.feature->keypoint_count);
	ASSERT_GT(b.feature->keypoint_count, 0);
	int j = 0;
	for (int i = 0; i < b.feature->keypoint_count; ++i) {
		// Checks that the strict run's keypoints are an ordered subsequence of the plain run, byte
		// for byte: the least strength only removes keypoints and never changes or reorders them.
		while (j < a.feature->keypoint_count &&
		       std::memcmp(&a.feature->keypoints[j], &b.feature->keypoints[i], sizeof(g3_keypoint)) != 0)
			++j;
		ASSERT_LT(j, a.feature->keypoint_count) << "keypoint " << i << " is not one of the plain run";
		++j;
	}
}

TEST(G3Detection, EveryGradientOperatorFindsDescribedKeypoints)
{
	Matrix img = texture(110, 90, 24);
	for (int op : { 0, 1, 2 }) {
		Option opt = defaults();
		// Each of the three operator settings must give at least six keypoints inside the border,
		// with angles in 0 .. 359.
		opt->opt_gradient_operator = op;
		Detection d = detect(img.get(), opt.get());
		ASSERT_TRUE(d.feature) << op;
		const g3_feature *f = d.feature.get();
		EXPECT_GT(f->keypoint_count, 5) << op;
		EXPECT_LE(f->keypoint_count, opt->opt_max_candidates);
		for (int i = 0; i < f->keypoint_count; ++i) {
			const g3_keypoint &k = f->keypoints[i];
			EXPECT_GE(k.angle, 0);
			EXPECT_LT(k.angle, 360);
			EXPECT_GE(k.x, opt->opt_border);
			EXPECT_GE(k.y, opt->opt_border);
			EXPECT_LT(k.x, 110 - opt->opt_border);
			EXPECT_LT(k.y, 90 - opt->opt_border);
			// Bytes from 61 onward stay zero for every operator.
			for (int b = 61; b < G3_DESCRIPTOR_BYTES; ++b)
				EXPECT_EQ(k.descriptor[b], 0);
		}
	}
}

TEST(G3Detection, CandidateCapacityBoundsTheKeypoints)
{
	Matrix img = texture(110, 90, 25);
	Option opt = defaults();
	opt->opt_max_candidates = 3;
	Detection d = detect(img.get(), opt.get());
	ASSERT_TRUE(d.feature);
	EXPECT_LE(d.feature->keypoint_count, 3);
	// With capacity 3 the survivors keep the scan order, so their y values never decrease.
	for (int i = 1; i < d.feature->keypoint_count; ++i)
		EXPECT_GE(d.feature->keypoints[i].y, d.feature->keypoints[i - 1].y);
}

int fakeNetwork(const uint8_t *, int side, const ml_weight_table *, uint8_t *out, uint8_t *work)
{
	// Returns -1 unless called with side 18 and a work buffer. It ORs rather than assigns, so the
	// exact 0x5A and 0xC3 expected later also show that the descriptor was zero before the call.
	if (side != 18 || !work)
		return -1;
	out[0] |= 0x5A;
	out[15] |= 0xC3;
	return 0;
}

TEST(G3Detection, LearnedDescriptorsComeFromTheConfiguredNetwork)
{
	Matrix img = texture(110, 90, 26);
	ByteImage bytes(G3AllocByteImage(110, 90));
	for (int y = 0; y < 90; ++y)
		for (int x = 0; x < 110; ++x)
			bytes.get()[y][x] = uint8_t(img->rows[y][x] / 33);
	Option opt = defaults();
	opt->opt_ml_descriptor = 1;
	opt->opt_descriptor_fn = fakeNetwork;
	Context ctx(alloc_extract(opt.get()));
	ctx->width = 110;
	ctx->height = 90;
	ctx->smoothed = matrix_clone(img.get());
	ctx->kind_map = G3CAllocByteImage(110, 90);
	// Borrowed from bytes, which frees it; the check after detection confirms the context left the
	// pointer alone.
	ctx->resampled = bytes.get();
	Feature f(feature_detection(ctx.get(), opt.get()));
	ASSERT_TRUE(f);
	ASSERT_GT(f->keypoint_count, 0);
	for (int i = 0; i < f->keypoint_count; ++i) {
		EXPECT_EQ(f->keypoints[i].descriptor[0], 0x5A);
		EXPECT_EQ(f->keypoints[i].descriptor[15], 0xC3);
		// Byte 16 stays 0 because the fake network writes only bytes 0 and 15.
		EXPECT_EQ(f->keypoints[i].descriptor[16], 0);
	}
	// The context does not own the resampled image.
	EXPECT_EQ(ctx->resampled, bytes.get());
}

TEST(G3Detection, EveryAllocationFailureGivesNullWithoutLeaks)
{
	Matrix img = texture(80, 70, 27);
	Option opt = defaults();
	// Turning on secondary orientations brings their allocations into the sequence of allocations
	// that can be refused.
	opt->opt_dedup_pairs = 600;
	// Refuses the n-th allocation for n = 0, 1, 2 and so on, until a run finishes without any
	// refusal, at which point every allocation of the run has been failed once.
	for (long n = 0;; ++n) {
		failAllocationsAfter(n);
		Detection d = detect(img.get(), opt.get());
		// Read before stopFailing. The order matters because stopFailing comes before any ASSERT,
		// so a failing assertion cannot return with allocations still being refused for later
		// tests.
		const bool refused = allocationRefused();
		stopFailing();
		if (!refused) {
			ASSERT_TRUE(d.feature);
			EXPECT_GT(d.feature->keypoint_count, 0);
			break;
		}
		// The set-up of the test itself may be refused too; either way the
		// detector must give null rather than a partial feature.
		EXPECT_FALSE(d.feature) << n;
	}
}


} // namespace
