/*
 * Pins the integer fixed-point helpers against hand-worked values and floating-point references.
 * Covered are the whole-degree atan2 and its tables, rounding divisions, byte-to-fixed
 * conversions, matrix borders, normalisation, blurs, flips and pastes, the rotating crop and
 * matrix allocation. Matrices are filled and read a row at a time through small helpers and freed
 * by the Matrix wrapper.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "g3_base.h"
#include "g3_fixed.h"
#include "g3_matrix.h"

namespace {

struct MatrixDeleter {
	void operator()(g3_matrix *m) const { matrix_free(m); }
};
using Matrix = std::unique_ptr<g3_matrix, MatrixDeleter>;

// Writes w*h values through rows[0], relying on the rows of one matrix being contiguous, as the
// allocation test checks.
Matrix make(int w, int h, std::vector<int32_t> v)
{
	Matrix m(matrix_create(w, h));
	for (int i = 0; i < w * h; ++i)
		m->rows[0][i] = v[i];
	return m;
}

std::vector<int32_t> row(const g3_matrix *m, int r)
{
	// Copies one row of width values so whole rows compare with EXPECT_EQ.
	return std::vector<int32_t>(m->rows[r], m->rows[r] + m->width);
}

TEST(G3Atan2, WholeDegreesOfHandPickedVectors)
{
	// Cases give y before x, as std::atan2 does; the zero vector is pinned at 270.
	const struct {
		int y, x, degrees;
	} cases[] = {
		{ 0, 0, 270 },	{ 0, 5, 0 },	 { 5, 0, 90 },	  { 0, -5, 180 },    { -5, 0, 270 },
		{ 1, 1000, 0 }, { -1, 1000, 0 }, { 5, 5, 45 },	  { -5, -5, 225 },   { 5, -5, 135 },
		{ -5, 5, 315 }, { 1, 2, 27 },	 { 2, 1, 63 },	  { -1, 2, 333 },    { -2, -1, 243 },
		/* d = 4 exactly under the axis still reads 0; d = 7 reads 359 */
		{ -1, 128, 0 }, { -2, 128, 359 },
		/* index (128 + 1) / 3 = 43 with its rounding half: 149 -> 19 */
		{ 1, 3, 19 },
	};
	for (const auto &c : cases)
		EXPECT_EQ(g3_atan2(c.y, c.x), c.degrees) << c.y << "," << c.x;
}

/* Over a ring of vectors the integer result stays within one degree of the
 * floating-point direction and always within 0..359. */
TEST(G3Atan2, FollowsTheTrueDirection)
{
	for (int k = 0; k < 3600; ++k) {
		// Steps of 0.1 degree round a circle of radius 5000, so rounding the point to whole units
		// moves its direction by far less than a degree.
		const double a = k * M_PI / 1800;
		const int x = static_cast<int>(std::lround(5000 * std::cos(a)));
		const int y = static_cast<int>(std::lround(5000 * std::sin(a)));
		const int got = g3_atan2(y, x);
		ASSERT_GE(got, 0);
		ASSERT_LE(got, 359);
		double want = std::atan2(y, x) * 180 / M_PI;
		if (want < 0)
			want += 360;
		double diff = std::fabs(want - got);
		// Takes the shorter way round the circle, so 359.6 against 0 counts as 0.4.
		diff = std::min(diff, 360 - diff);
		EXPECT_LE(diff, 1.0) << k;
	}
	// The extreme vector must still give a non-negative result.
	EXPECT_GE(g3_atan2(INT32_MIN + 1, INT32_MAX), 0);
}

TEST(G3Tables, AgreeWithTheirFormulas)
{
	EXPECT_EQ(ATAN_X8[0], 0);
	EXPECT_EQ(ATAN_X8[1], 4);
	EXPECT_EQ(ATAN_X8[2], 7);
	EXPECT_EQ(ATAN_X8[3], 11);
	EXPECT_EQ(ATAN_X8[127], 358);
	EXPECT_EQ(ATAN_X8[128], 360);
	for (int k = 0; k < 360; ++k) {
		// The tables hold cosine and sine per whole degree, scaled by 65536 and rounded; cos 60 is
		// 0.5, hence the 32768 checked below.
		EXPECT_EQ(COS_2E16[k], std::lround(65536 * std::cos(k * M_PI / 180))) << k;
		EXPECT_EQ(SIN_2E16[k], std::lround(65536 * std::sin(k * M_PI / 180))) << k;
	}
	EXPECT_EQ(COS_2E16[60], 32768);
	EXPECT_EQ(SIN_2E16[270], -65536);
}

TEST(G3Rounding, HalvesAwayFromZero)
{
	const struct {
		int32_t a, div8, ceil14;
	} cases[] = {
		{ 4, 1, 1 },	{ 3, 0, 1 },	  { -4, -1, 0 },	{ -3, 0, 0 },	     { 12, 2, 1 },
		{ 0, 0, 0 },	{ -12, -2, 0 }, { 16384, 2048, 1 }, { 16385, 2048, 2 }, { -16385, -2048, -1 },
		{ 24576, 3072, 2 }, /* only bit 13 below the 14 */
	};
	// Div2E3 rounds a/8 to nearest with halves away from zero (4 gives 1, -4 gives -1, 12 gives
	// 2), while Ceil2E14 rounds a/16384 up (16385 gives 2, -16385 gives -1).
	for (const auto &c : cases) {
		EXPECT_EQ(Div2E3(c.a), c.div8) << c.a;
		EXPECT_EQ(Ceil2E14(c.a), c.ceil14) << c.a;
	}

	Matrix m = make(6, 1, { 8192, 8191, -8192, -8191, 24576, 0 });
	// Each entry becomes v/16384 rounded to nearest, halves away from zero: 8192 is exactly half
	// and gives 1, 8191 gives 0, 24576 gives 2.
	matrix_normaize_2e14(m.get());
	EXPECT_EQ(row(m.get(), 0), (std::vector<int32_t>{ 1, 0, -1, 0, 2, 0 }));
}

TEST(G3Conversions, BytesToFixedPointAndBack)
{
	const uint8_t bytes[] = { 0, 1, 128, 254, 255 };
	int32_t values[5];
	// Bytes 0..255 map onto 0..8192; each expected value equals v·8192/255 rounded, e.g. 128 gives
	// 4112.06, hence 4112.
	normalize_to(values, bytes, 5);
	EXPECT_EQ(std::vector<int32_t>(values, values + 5), (std::vector<int32_t>{ 0, 32, 4112, 8160, 8192 }));

	Matrix m = make(4, 1, { 8192, 4112, 0, 9000 });
	uint8_t back[4];
	// The inverse scale brings 8192 back to 255 and 4112 to 128; 9000 scales to 280, and the
	// expected 24 is 280 less 256.
	reverse_to(m.get(), back);
	EXPECT_EQ(std::vector<uint8_t>(back, back + 4), (std::vector<uint8_t>{ 255, 128, 0, 24 }));

	uint8_t pixels[2 * 2 + sizeof(uint8_t *) * 2];
	uint8_t *rows[2] = { pixels, pixels + 2 };
	pixels[0] = 255, pixels[1] = 0, pixels[2] = 128, pixels[3] = 1;
	// The same byte scale applied to a two-row image: row 1 holds 128 and 1, giving 4112 and 32.
	Matrix c(convert_to(rows, 2, 2));
	ASSERT_TRUE(c);
	EXPECT_EQ(row(c.get(), 0), (std::vector<int32_t>{ 8192, 0 }));
	EXPECT_EQ(row(c.get(), 1), (std::vector<int32_t>{ 4112, 32 }));
}

TEST(G3Matrix, BordersReplicateAndMirror)
{
	Matrix m = make(5, 2, { 1, 2, 3, 4, 5, 1, 2, 3, 4, 5 });
	// Border 2 at the sides and 0 above and below. Mirror reflects about the edge pixel without
	// repeating it (3, 2 before 1); replicate repeats the edge value.
	Matrix mirror(matrix_copy_make_border(m.get(), 2, 0, G3_BORDER_MIRROR));
	ASSERT_TRUE(mirror);
	EXPECT_EQ(row(mirror.get(), 1), (std::vector<int32_t>{ 3, 2, 1, 2, 3, 4, 5, 4, 3 }));
	Matrix rep(matrix_copy_make_border(m.get(), 2, 0, G3_BORDER_REPLICATE));
	EXPECT_EQ(row(rep.get(), 0), (std::vector<int32_t>{ 1, 1, 1, 2, 3, 4, 5, 5, 5 }));

	Matrix g = make(2, 2, { 1, 2, 3, 4 });
	// With both borders set, replicate fills each corner with the nearest corner pixel; under
	// mirror the new top row reflects source row 1, so it equals the new bottom row.
	Matrix corners(matrix_copy_make_border(g.get(), 1, 1, G3_BORDER_REPLICATE));
	EXPECT_EQ(row(corners.get(), 0), (std::vector<int32_t>{ 1, 1, 2, 2 }));
	EXPECT_EQ(row(corners.get(), 3), (std::vector<int32_t>{ 3, 3, 4, 4 }));
	Matrix g3 = make(3, 3, { 1, 2, 3, 4, 5, 6, 7, 8, 9 });
	Matrix mc(matrix_copy_make_border(g3.get(), 1, 1, G3_BORDER_MIRROR));
	EXPECT_EQ(row(mc.get(), 0), (std::vector<int32_t>{ 5, 4, 5, 6, 5 }));
	EXPECT_EQ(row(mc.get(), 4), (std::vector<int32_t>{ 5, 4, 5, 6, 5 }));

	/* Mirroring needs more source than border; refused, not read past. */
	EXPECT_EQ(matrix_copy_make_border(g.get(), 2, 0, G3_BORDER_MIRROR), nullptr);
	// A negative border width is refused as well.
	EXPECT_EQ(matrix_copy_make_border(g.get(), -1, 0, G3_BORDER_REPLICATE), nullptr);
}

TEST(G3Matrix, NormalizeStretchesToFixedPointRange)
{
	Matrix flat = make(3, 1, { 700, 700, 700 });
	// A flat matrix has no range to stretch and is left unchanged.
	matrix_normalize(flat.get());
	EXPECT_EQ(row(flat.get(), 0), (std::vector<int32_t>{ 700, 700, 700 }));
	/* hi = 9000, lo capped at 8192: scale 8388608/808 = 10381 truncated,
	 * (808*10381 + 512)/1024 = 8191 for every value. */
	Matrix high = make(2, 1, { 9000, 9000 });
	matrix_normalize(high.get());
	EXPECT_EQ(row(high.get(), 0), (std::vector<int32_t>{ 8191, 8191 }));
	/* lo 0, hi 3: scale 8388608/3 = 2796202; (v*2796202+512)/1024. */
	Matrix ramp = make(4, 1, { 0, 1, 2, 3 });
	matrix_normalize(ramp.get());
	EXPECT_EQ(row(ramp.get(), 0), (std::vector<int32_t>{ 0, 2731, 5461, 8192 }));
	/* Negative values: hi is at least 0. */
	Matrix neg = make(2, 1, { -4, -2 });
	matrix_normalize(neg.get());
	EXPECT_EQ(row(neg.get(), 0), (std::vector<int32_t>{ 0, 4096 }));
	// Max reads the stretched values; on an empty matrix max and min return their starting values,
	// 0 and INT32_MAX.
	EXPECT_EQ(matrix_max(neg.get()), 4096);

	Matrix empty(matrix_create(0, 0));
	EXPECT_EQ(matrix_max(empty.get()), 0);
	EXPECT_EQ(matrix_min(empty.get()), INT32_MAX);
}

TEST(G3Matrix, BoxMeanAndQuickBlur)
{
	Matrix m = make(3, 3, { 0, 0, 0, 0, 9, 0, 0, 0, 0 });
	Matrix avg(matrix_create(3, 3));
	// Radius 1: the window is cut at the edges and its sum divided by the number of cells it
	// covers, truncating.
	matrix_average(m.get(), avg.get(), 1);
	/* corner window of 4 values: 9/4 = 2; edge of 6: 1; centre of 9: 1 */
	EXPECT_EQ(row(avg.get(), 0), (std::vector<int32_t>{ 2, 1, 2 }));
	EXPECT_EQ(row(avg.get(), 1), (std::vector<int32_t>{ 1, 1, 1 }));

	Matrix c = make(4, 4, std::vector<int32_t>(16, 777));
	// Source and destination may be the same matrix; a uniform matrix comes back unchanged because
	// 8·9·777 + 2·777 is exactly 74·777.
	matrix_quick_blur(c.get(), c.get());
	for (int r = 0; r < 4; ++r)
		EXPECT_EQ(row(c.get(), r), std::vector<int32_t>(4, 777));

	/* Centre weight 10 against 8: (8*S + 2*c + 37)/74 with S = 9, c = 9 */
	Matrix spot = make(3, 3, { 0, 0, 0, 0, 9, 0, 0, 0, 0 });
	Matrix out(matrix_create(3, 3));
	matrix_quick_blur(spot.get(), out.get());
	EXPECT_EQ(out->rows[1][1], (8 * 9 + 2 * 9 + 37) / 74);
	// The corner uses the plain mean of its four cells, 9/4 = 2.
	EXPECT_EQ(out->rows[0][0], 9 / 4);
	/* the rounding term: (8*5 + 2*5 + 37)/74 = 87/74 = 1 */
	Matrix five = make(3, 3, { 0, 0, 0, 0, 5, 0, 0, 0, 0 });
	matrix_quick_blur(five.get(), out.get());
	EXPECT_EQ(out->rows[1][1], 1);
}

TEST(G3Matrix, FlipsPasteAndPartialCopy)
{
	Matrix m = make(3, 2, { 1, 2, 3, 4, 5, 6 });
	// Horizontal flip reverses each row in place; the vertical flip then swaps the two rows, so
	// row 0 reads old row 1 reversed.
	matrix_horizontal_flip(m.get());
	EXPECT_EQ(row(m.get(), 0), (std::vector<int32_t>{ 3, 2, 1 }));
	matrix_vertical_flip(m.get());
	EXPECT_EQ(row(m.get(), 0), (std::vector<int32_t>{ 6, 5, 4 }));

	Matrix big(matrix_create(4, 3));
	Matrix small = make(2, 2, { 7, 8, 9, 10 });
	// The paste is clipped at the destination's edge, so of the 2x2 values only 7 lands, at column
	// 3 of row 2.
	matrix_paste(big.get(), 3, 2, small.get()); /* clipped to one value */
	EXPECT_EQ(row(big.get(), 2), (std::vector<int32_t>{ 0, 0, 0, 7 }));
	Matrix part(matrix_create(2, 1));
	// Copies a region the size of part, starting at column 2 of row 2 of big.
	matrix_copy_partial(big.get(), 2, 2, part.get());
	EXPECT_EQ(row(part.get(), 0), (std::vector<int32_t>{ 0, 7 }));
	// Column 4 of a width-4 matrix and column -1 are both out of range.
	EXPECT_EQ(matrix_in_range(big.get(), 3, 2), 1);
	EXPECT_EQ(matrix_in_range(big.get(), 4, 2), 0);
	EXPECT_EQ(matrix_in_range(big.get(), -1, 0), 0);
}

/* 4 x 4 source with value 10 * row + column. */
struct Source {
	uint8_t pixels[16];
	uint8_t *rows[4];
	Source()
	{
		for (int r = 0; r < 4; ++r) {
			// Row pointers index into the one pixel array, four bytes apart.
			rows[r] = pixels + 4 * r;
			for (int c = 0; c < 4; ++c)
				pixels[4 * r + c] = uint8_t(10 * r + c);
		}
	}
};

std::vector<uint8_t> cropRow(const g3_crop_region &crop, int r)
{
	// Reads size bytes of row r of the square image the crop allocated.
	return std::vector<uint8_t>(crop.image[r], crop.image[r] + crop.size);
}

TEST(G3RotateCrop, StraightTurnedAndHalfPixelCrops)
{
	Source src;
	/* no turn, centre (2, 2): rows 1..2, columns 1..2 */
	g3_crop_region straight{ 2, 2 << 16, 2 << 16, 65536, 0, nullptr };
	// Centres are 16.16 fixed point, so 2 << 16 is 2.0; the next pair sets the turn, (65536, 0)
	// for none.
	ASSERT_EQ(rotate_crop_img_region_u8(src.rows, 4, 4, &straight), 0);
	EXPECT_EQ(cropRow(straight, 0), (std::vector<uint8_t>{ 11, 12 }));
	EXPECT_EQ(cropRow(straight, 1), (std::vector<uint8_t>{ 21, 22 }));
	G3FreeImage(straight.image);

	/* a quarter turn: x = cx - v, y = cy + u */
	g3_crop_region turned{ 2, 2 << 16, 2 << 16, 0, 65536, nullptr };
	// (0, 65536) gives the quarter turn, so the crop's rows read down the source's columns.
	ASSERT_EQ(rotate_crop_img_region_u8(src.rows, 4, 4, &turned), 0);
	EXPECT_EQ(cropRow(turned, 0), (std::vector<uint8_t>{ 13, 23 }));
	EXPECT_EQ(cropRow(turned, 1), (std::vector<uint8_t>{ 12, 22 }));
	G3FreeImage(turned.image);

	/* half a pixel right: (1 + 2) / 2 = 1.5 rounds to 2 for row 1 -> 12 */
	g3_crop_region half{ 1, (1 << 16) + 32768, 1 << 16, 65536, 0, nullptr };
	ASSERT_EQ(rotate_crop_img_region_u8(src.rows, 4, 4, &half), 0);
	EXPECT_EQ(half.image[0][0], 12); /* (11 + 12) / 2 = 11.5 -> 12 */
	G3FreeImage(half.image);

	/* at the right edge the neighbour is the edge pixel; outside stays 0 */
	g3_crop_region edge{ 2, (3 << 16) + 32768, 0, 65536, 0, nullptr };
	// The centre at x = 3.5 puts the second crop column on the last source column.
	ASSERT_EQ(rotate_crop_img_region_u8(src.rows, 4, 4, &edge), 0);
	EXPECT_EQ(cropRow(edge, 0), (std::vector<uint8_t>{ 0, 0 })); /* row -1 */
	/* row 0 at x 2.5: (2 + 3) / 2 rounds to 3; at x 3.5 the last pixel
	 * blends with itself */
	EXPECT_EQ(cropRow(edge, 1), (std::vector<uint8_t>{ 3, 3 }));
	// x = 4.0 lies past the last column 3, so the pixel reads 0.
	g3_crop_region beyond{ 1, 4 << 16, 1 << 16, 65536, 0, nullptr };
	ASSERT_EQ(rotate_crop_img_region_u8(src.rows, 4, 4, &beyond), 0);
	EXPECT_EQ(beyond.image[0][0], 0);
	G3FreeImage(beyond.image);
	// edge's image is freed only here, after its rows were read.
	G3FreeImage(edge.image);

	g3_crop_region bad{ 0, 0, 0, 65536, 0, nullptr };
	// A crop of size 0 is refused with -2.
	EXPECT_EQ(rotate_crop_img_region_u8(src.rows, 4, 4, &bad), -2);
}

TEST(G3Matrix, AllocationRefusesImpossibleSizes)
{
	// A negative width or a 65536 x 65536 request both return null.
	EXPECT_EQ(matrix_alloc(-1, 4), nullptr);
	EXPECT_EQ(matrix_alloc(1 << 16, 1 << 16), nullptr);
	Matrix ok(matrix_alloc(7, 3));
	ASSERT_TRUE(ok);
	// Rows lie back to back: width 7, so row 2 starts 14 values after row 0.
	EXPECT_EQ(ok->rows[2], ok->rows[0] + 14);
}

} // namespace
