#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "KeypointTestUtil.h"
#include "g3_conv.h"
#include "g3_descriptor.h"
#include "g3_fixed.h"
#include "g3_option.h"

using namespace g3test;

namespace {

struct OptionDeleter {
	void operator()(g3_option *o) const { g3_free_option(o); }
};
using Option = std::unique_ptr<g3_option, OptionDeleter>;

// Standard-descriptor options: radius 9, bilinear, t values per cell.
Option standardOption(int t = 3)
{
	Option o(g3_alloc_option());
	o->opt_descriptor_type = t;
	o->opt_patch_radius = 9;
	o->opt_bilinear_sampling = 1;
	o->opt_ml_descriptor = 0;
	return o;
}

// The three matrices a descriptor reads, and the record pointing at them.
struct Scene {
	Matrix image, gx, gy;
	g3_extract_info info{};

	Scene(Matrix i, Matrix x, Matrix y) : image(std::move(i)), gx(std::move(x)), gy(std::move(y))
	{
		info.image = image.get();
		info.gx = gx.get();
		info.gy = gy.get();
		info.width = uint16_t(image->width);
		info.height = uint16_t(image->height);
	}
};

// A smoothed random texture with its two-pixel Scharr gradients.
Scene texture(int w, int h, uint64_t seed)
{
	Lcg rng(seed);
	Matrix img = matrixOf(w, h, [&](int, int) { return rng.in(0, 8192); });
	EXPECT_EQ(gaussian_1D_convolution(img.get(), nullptr, 13), 0);
	Matrix gx = filled(w, h, 0), gy = filled(w, h, 0);
	matrix_scharr(img.get(), gx.get(), gy.get());
	return Scene(std::move(img), std::move(gx), std::move(gy));
}

g3_keypoint keypointAt(int angle)
{
	g3_keypoint kp{};
	kp.angle = int16_t(angle);
	return kp;
}

bool bit(const g3_keypoint &kp, int i)
{
	return (kp.descriptor[i / 8] >> (i % 8)) & 1;
}

int32_t fixed(int whole)
{
	return whole * 65536;
}

TEST(G3Descriptor, RampBitsFollowTheKeypointFrame)
{
	// Intensity rises along x; the gradient is the same everywhere, so only
	// the intensity channel can order the cells.
	Scene s(matrixOf(40, 40, [](int x, int) { return 100 * x; }), filled(40, 40, 640), filled(40, 40, 0));
	Option opt = standardOption();
	// Which of two cells (j along the angle, k across it) is darker.
	const struct {
		int angle;
		bool (*set)(int j1, int k1, int j2, int k2);
	} cases[] = {
		{ 0, [](int, int, int, int) { return false; } },
		{ 180, [](int j1, int, int j2, int) { return j2 > j1; } },
		{ 90, [](int, int k1, int, int k2) { return k2 > k1; } },
		{ 270, [](int, int k1, int, int k2) { return k2 < k1; } },
	};
	for (const auto &c : cases) {
		g3_keypoint kp = keypointAt(c.angle);
		get_feature_data(&kp, &s.info, fixed(20), fixed(20), opt.get());
		ASSERT_EQ(kp.angle, c.angle);
		int index = 0;
		for (int n = 2; n <= 4; ++n)
			for (int ch = 0; ch < 3; ++ch)
				for (int i1 = 0; i1 < n * n - 1; ++i1)
					for (int i2 = i1 + 1; i2 < n * n; ++i2, ++index) {
						const bool want = ch == 0 && c.set(i1 / n, i1 % n, i2 / n, i2 % n);
						ASSERT_EQ(bit(kp, index), want)
							<< "angle " << c.angle << " level " << n << " ch " << ch << " bit " << index;
					}
		ASSERT_EQ(index, 486);
	}
}

enum class Order { None, RisesAcrossJ, FallsAcrossK };

bool expectedBit(Order o, int j1, int k1, int j2, int k2)
{
	switch (o) {
	case Order::RisesAcrossJ:
		return j2 > j1;
	case Order::FallsAcrossK:
		return k2 < k1;
	default:
		return false;
	}
}

TEST(G3Descriptor, MeanGradientIsTurnedIntoTheKeypointFrame)
{
	// Constant intensity: only the two gradient channels (along and across
	// the angle) can order the cells. A later cell (i2) gets a bit when its
	// value is smaller; a cell's j runs along the angle, k across it.
	auto rampX = [](int sign) {
		return [sign](int x, int) { return sign * 64 * x; };
	};
	const struct {
		const char *field;
		std::function<int32_t(int, int)> gx, gy;
		int angle;
		Order along, across;
	} cases[] = {
		// Kx rises with x = X + u: along rises with j, across is 0.
		{ "gx=64x", rampX(1), [](int, int) { return 0; }, 0, Order::None, Order::None },
		// x = X - u and along = -Kx: rises with j again.
		{ "gx=64x", rampX(1), [](int, int) { return 0; }, 180, Order::None, Order::None },
		// across = -Kx with x = X - v: rises with k, so a later cell with a
		// smaller k is smaller.
		{ "gx=64x", rampX(1), [](int, int) { return 0; }, 90, Order::None, Order::FallsAcrossK },
		{ "gx=64x", rampX(1), [](int, int) { return 0; }, 270, Order::None, Order::FallsAcrossK },
		{ "gx=-64x", rampX(-1), [](int, int) { return 0; }, 0, Order::RisesAcrossJ, Order::None },
		{ "gy=64y", [](int, int) { return 0; }, [](int, int y) { return 64 * y; }, 0, Order::None,
		  Order::FallsAcrossK },
		{ "gy=64y", [](int, int) { return 0; }, [](int, int y) { return 64 * y; }, 90, Order::None, Order::None },
		{ "gy=64y", [](int, int) { return 0; }, [](int, int y) { return 64 * y; }, 180, Order::None,
		  Order::FallsAcrossK },
	};
	Option opt = standardOption();
	for (const auto &c : cases) {
		Scene s(filled(40, 40, 4000), matrixOf(40, 40, c.gx), matrixOf(40, 40, c.gy));
		g3_keypoint kp = keypointAt(c.angle);
		get_feature_data(&kp, &s.info, fixed(20), fixed(20), opt.get());
		ASSERT_EQ(kp.angle, c.angle);
		int index = 0;
		for (int n = 2; n <= 4; ++n)
			for (int ch = 0; ch < 3; ++ch)
				for (int i1 = 0; i1 < n * n - 1; ++i1)
					for (int i2 = i1 + 1; i2 < n * n; ++i2, ++index) {
						const Order o = ch == 1 ? c.along : ch == 2 ? c.across : Order::None;
						ASSERT_EQ(bit(kp, index), expectedBit(o, i1 / n, i1 % n, i2 / n, i2 % n))
							<< c.field << " angle " << c.angle << " level " << n << " ch " << ch;
					}
	}
}

TEST(G3Descriptor, ConstantImageGivesNoBits)
{
	Scene s(filled(40, 40, 5000), filled(40, 40, 0), filled(40, 40, 0));
	Option opt = standardOption();
	for (int angle : { 0, 33, 200 }) {
		g3_keypoint kp = keypointAt(angle);
		get_feature_data(&kp, &s.info, fixed(20) + 12345, fixed(19) + 999, opt.get());
		EXPECT_EQ(kp.angle, angle);
		for (uint8_t b : kp.descriptor)
			EXPECT_EQ(b, 0);
	}
}

TEST(G3Descriptor, UsesOnlyTheBitsOfItsType)
{
	Scene s = texture(48, 48, 11);
	const struct {
		int t, bits;
	} cases[] = { { 1, 162 }, { 2, 324 }, { 3, 486 } };
	for (const auto &c : cases) {
		Option opt = standardOption(c.t);
		bool lastByteUsed = false;
		for (int angle = 0; angle < 360; angle += 7) {
			g3_keypoint kp = keypointAt(angle);
			get_feature_data(&kp, &s.info, fixed(24) + 3000 * (angle % 5), fixed(23) + 700 * angle, opt.get());
			ASSERT_EQ(kp.angle, angle);
			for (int i = c.bits; i < 8 * G3_DESCRIPTOR_BYTES; ++i)
				ASSERT_FALSE(bit(kp, i)) << c.t << " bit " << i;
			lastByteUsed = lastByteUsed || kp.descriptor[(c.bits - 1) / 8] != 0;
		}
		EXPECT_TRUE(lastByteUsed) << c.t;
	}
}

TEST(G3Descriptor, KeypointNearTheEdgeIsRevokedWhenACornerCellHasTooFewSamples)
{
	// At radius 9 the level-4 corner cells cover 5 x 5 pixels from -10 or
	// up to +9; 4 x 4 inside keeps a keypoint, 3 x 3 does not.
	Scene s = texture(40, 40, 12);
	Option opt = standardOption();
	const struct {
		int x, y;
		bool kept;
	} cases[] = {
		// One edge alone: 3 x 5 = 15 samples still do, 2 x 5 do not.
		{ 9, 9, true }, { 8, 8, false }, { 8, 20, true }, { 7, 20, false }, { 31, 31, true }, { 32, 32, false },
		{ 20, 32, true }, { 20, 33, false }, { 20, 20, true },
	};
	for (const auto &c : cases) {
		g3_keypoint kp = keypointAt(0);
		get_feature_data(&kp, &s.info, fixed(c.x), fixed(c.y), opt.get());
		EXPECT_EQ(kp.angle >= 0, c.kept) << c.x << "," << c.y;
	}
	// Turned by 12 degrees at x = 9 the left edge leaves one cell exactly
	// 11 samples (too few); a pixel further in every cell keeps at least 16.
	for (const int x : { 9, 10 }) {
		g3_keypoint kp = keypointAt(12);
		get_feature_data(&kp, &s.info, fixed(x), fixed(20), opt.get());
		EXPECT_EQ(kp.angle >= 0, x == 10) << x;
	}
}

// Type 2 compares the mean gradient energy: on a flat image whose x
// gradient falls from left to right, every later cell along u (j larger)
// has less energy, so exactly the energy bits of pairs with a larger j are
// set and the intensity bits are all clear.
TEST(G3Descriptor, EnergyChannelComparesTheMeanSquaredGradient)
{
	Scene s(filled(40, 40, 4096), matrixOf(40, 40, [](int x, int) { return 8 * (40 - x); }), filled(40, 40, 0));
	Option opt = standardOption(2);
	g3_keypoint kp = keypointAt(0);
	get_feature_data(&kp, &s.info, fixed(20), fixed(20), opt.get());
	ASSERT_EQ(kp.angle, 0);
	int bitIndex = 0;
	for (int n = 2; n <= 4; ++n)
		for (int ch = 0; ch < 2; ++ch)
			for (int i1 = 0; i1 < n * n - 1; ++i1)
				for (int i2 = i1 + 1; i2 < n * n; ++i2, ++bitIndex)
					EXPECT_EQ(bit(kp, bitIndex), ch == 1 && i2 / n > i1 / n)
						<< "level " << n << " channel " << ch << " cells " << i1 << "," << i2;
}

// Gradient sums are quantised by 16 with rounding: a sum of 24 in the first
// level-4 cell counts 2 (32 / 25 -> 1), a sum of 16 in the next counts 1
// (16 / 25 -> 0), so the first gradient bit of level 4 (bit 246) is set.
TEST(G3Descriptor, GradientSumsRoundToSixteenths)
{
	Matrix gx = filled(40, 40, 0);
	gx->rows[12][12] = 24; // cell (0, 0): u, v = -10..-6 around (20, 20)
	gx->rows[17][12] = 16; // cell (0, 1): v = -5..-1
	Scene s(filled(40, 40, 4096), std::move(gx), filled(40, 40, 0));
	Option opt = standardOption(3);
	g3_keypoint kp = keypointAt(0);
	get_feature_data(&kp, &s.info, fixed(20), fixed(20), opt.get());
	ASSERT_EQ(kp.angle, 0);
	EXPECT_TRUE(bit(kp, 18 + 108 + 120));
}

TEST(G3Descriptor, NearestPixelSamplesTheRoundedPositions)
{
	Scene s = texture(48, 48, 13);
	Option bilinear = standardOption();
	Option nearest = standardOption();
	nearest->opt_bilinear_sampling = 0;
	for (int angle : { 0, 90, 180, 270 }) {
		g3_keypoint a = keypointAt(angle), b = keypointAt(angle);
		get_feature_data(&a, &s.info, fixed(24), fixed(22), bilinear.get());
		get_feature_data(&b, &s.info, fixed(24) + 26000, fixed(22) - 30000, nearest.get());
		ASSERT_EQ(b.angle, angle);
		EXPECT_EQ(0, std::memcmp(a.descriptor, b.descriptor, sizeof a.descriptor)) << angle;
	}
}

TEST(G3Descriptor, RefusesMissingInputs)
{
	Scene s = texture(40, 40, 14);
	Option opt = standardOption();
	g3_keypoint kp = keypointAt(10);
	get_feature_data(&kp, nullptr, fixed(20), fixed(20), opt.get());
	EXPECT_EQ(kp.angle, -1);
	kp = keypointAt(10);
	g3_extract_info partial = s.info;
	partial.gy = nullptr;
	get_feature_data(&kp, &partial, fixed(20), fixed(20), opt.get());
	EXPECT_EQ(kp.angle, -1);
	kp = keypointAt(10);
	partial = s.info;
	partial.width = 41; // larger than the matrices
	get_feature_data(&kp, &partial, fixed(20), fixed(20), opt.get());
	EXPECT_EQ(kp.angle, -1);
	get_feature_data(nullptr, &s.info, 0, 0, opt.get());
}

TEST(G3Sampling, BilinearInterpolatesAllThreeMatrices)
{
	Scene s(matrixOf(2, 2, [](int x, int y) { return 100 * x + 200 * y; }),
		matrixOf(2, 2, [](int x, int y) { return 10 + 10 * x + 20 * y; }),
		matrixOf(2, 2, [](int x, int y) { return std::vector<int32_t>{ -8, 8, 0, 16 }[y * 2 + x]; }));
	int32_t v[3] = {};
	// x = 0.5, y = 0.25
	ASSERT_EQ(bilinear_3int_value(v, &s.info, 2, 2, 32768, 16384), 1);
	EXPECT_EQ(v[0], 100);
	EXPECT_EQ(v[1], 20);
	EXPECT_EQ(v[2], 2);
	// The right neighbour of the last column is the column itself.
	ASSERT_EQ(bilinear_3int_value(v, &s.info, 2, 2, 65536 + 32768, 0), 1);
	EXPECT_EQ(v[0], 100);
	const struct {
		int32_t X, Y;
	} outside[] = { { -1, 0 }, { 0, -1 }, { 2 * 65536, 0 }, { 0, 2 * 65536 } };
	for (const auto &o : outside)
		EXPECT_EQ(bilinear_3int_value(v, &s.info, 2, 2, o.X, o.Y), 0) << o.X << "," << o.Y;
	ASSERT_EQ(acquire_values_in_matrix(v, &s.info, 1, 1), 1);
	EXPECT_EQ(v[0], 300);
	EXPECT_EQ(v[1], 40);
	EXPECT_EQ(v[2], 16);
	EXPECT_EQ(acquire_values_in_matrix(v, &s.info, 2, 0), 0);
	EXPECT_EQ(acquire_values_in_matrix(v, &s.info, 0, -1), 0);
}

// Learned descriptors: a stand-in network that records its patch.
struct Capture {
	int calls = 0;
	int side = 0;
	uint8_t patch[18 * 18] = {};
	const uint8_t *state = nullptr;
	int result = 0;
};
Capture g_capture;

int captureDescriptor(const uint8_t *patch, int side, const ml_weight_table *, uint8_t *out, uint8_t *work)
{
	++g_capture.calls;
	g_capture.side = side;
	g_capture.state = work;
	std::memcpy(g_capture.patch, patch, size_t(side) * side);
	for (int i = 0; i < G3_ML_DESCRIPTOR_BYTES; ++i)
		out[i] |= uint8_t(0xA0 + i);
	return g_capture.result;
}

struct LearnedScene {
	ByteImage bytes{ G3AllocByteImage(48, 48) };
	uint8_t state[4] = {};
	g3_extract_info info{};
	Option opt{ g3_alloc_option() };

	LearnedScene()
	{
		for (int y = 0; y < 48; ++y)
			for (int x = 0; x < 48; ++x)
				bytes.get()[y][x] = pixel(x, y);
		info.byte_image = bytes.get();
		info.width = 48;
		info.height = 48;
		info.ml_state = state;
		opt->opt_ml_descriptor = 1;
		opt->opt_patch_radius = 9;
		opt->opt_descriptor_fn = captureDescriptor;
		g_capture = Capture{};
	}
	static uint8_t pixel(int x, int y) { return uint8_t((x * 7 + y * 13) & 255); }
};

TEST(G3LearnedDescriptor, SamplesTheTurnedPatchRowByRow)
{
	LearnedScene s;
	const struct {
		int angle;
		int (*px)(int p, int q);
		int (*py)(int p, int q);
	} cases[] = {
		{ 0, [](int p, int) { return 24 - 9 + p; }, [](int, int q) { return 24 - 9 + q; } },
		{ 90, [](int, int q) { return 24 + 9 - q; }, [](int p, int) { return 24 - 9 + p; } },
		{ 180, [](int p, int) { return 24 + 9 - p; }, [](int, int q) { return 24 + 9 - q; } },
	};
	for (const auto &c : cases) {
		g_capture = Capture{};
		g3_keypoint kp = keypointAt(c.angle);
		get_feature_data_ML(&kp, &s.info, fixed(24), fixed(24), s.opt.get());
		ASSERT_EQ(kp.angle, c.angle);
		ASSERT_EQ(g_capture.calls, 1);
		EXPECT_EQ(g_capture.side, 18);
		EXPECT_EQ(g_capture.state, s.state);
		for (int q = 0; q < 18; ++q)
			for (int p = 0; p < 18; ++p)
				ASSERT_EQ(g_capture.patch[q * 18 + p], LearnedScene::pixel(c.px(p, q), c.py(p, q)))
					<< c.angle << ": " << p << "," << q;
		for (int i = 0; i < G3_ML_DESCRIPTOR_BYTES; ++i)
			EXPECT_EQ(kp.descriptor[i], uint8_t(0xA0 + i));
	}
}

TEST(G3LearnedDescriptor, InterpolatesBetweenPixels)
{
	LearnedScene s;
	g3_keypoint kp = keypointAt(0);
	// Half a pixel right: the mean of two neighbours, truncated.
	get_feature_data_ML(&kp, &s.info, fixed(24) + 32768, fixed(24), s.opt.get());
	ASSERT_EQ(g_capture.calls, 1);
	const int a = LearnedScene::pixel(15, 15), b = LearnedScene::pixel(16, 15);
	EXPECT_EQ(g_capture.patch[0], (a * 65536 - (a - b) * 32768) >> 16);
}

TEST(G3LearnedDescriptor, RevokesWithoutCallingWhenThePatchLeavesTheImage)
{
	LearnedScene s;
	const struct {
		int x, y;
		bool called;
	} cases[] = { { 9, 9, true }, { 8, 24, false }, { 24, 8, false }, { 39, 39, true }, { 40, 24, false }, { 2, 2, false } };
	for (const auto &c : cases) {
		g_capture = Capture{};
		g3_keypoint kp = keypointAt(0);
		get_feature_data_ML(&kp, &s.info, fixed(c.x), fixed(c.y), s.opt.get());
		EXPECT_EQ(g_capture.calls, c.called ? 1 : 0) << c.x << "," << c.y;
		EXPECT_EQ(kp.angle >= 0, c.called) << c.x << "," << c.y;
	}
}

// The patch may lose up to 11 samples: turned by 12 degrees at x = 9 it
// keeps 313 of 324 samples (described); turned by 9 degrees at x = 8.75
// it keeps 312 (revoked).
TEST(G3LearnedDescriptor, KeepsAPatchThatLosesElevenSamples)
{
	LearnedScene s;
	const struct {
		int angle;
		int32_t x;
		bool called;
	} cases[] = { { 12, fixed(9), true }, { 9, fixed(8) + 49152, false } };
	for (const auto &c : cases) {
		g_capture = Capture{};
		g3_keypoint kp = keypointAt(c.angle);
		get_feature_data_ML(&kp, &s.info, c.x, fixed(24), s.opt.get());
		EXPECT_EQ(g_capture.calls, c.called ? 1 : 0) << c.angle;
		EXPECT_EQ(kp.angle >= 0, c.called) << c.angle;
	}
}

TEST(G3LearnedDescriptor, RevokesOnAFailingOrMissingNetworkAndOversizedPatches)
{
	LearnedScene s;
	g_capture.result = -1;
	g3_keypoint kp = keypointAt(5);
	get_feature_data_ML(&kp, &s.info, fixed(24), fixed(24), s.opt.get());
	EXPECT_EQ(kp.angle, -1);

	s.opt->opt_descriptor_fn = nullptr;
	kp = keypointAt(5);
	get_feature_data_ML(&kp, &s.info, fixed(24), fixed(24), s.opt.get());
	EXPECT_EQ(kp.angle, -1);

	s.opt->opt_descriptor_fn = captureDescriptor;
	s.opt->opt_patch_radius = 10; // a 20 x 20 patch does not fit
	g_capture = Capture{};
	kp = keypointAt(5);
	get_feature_data_ML(&kp, &s.info, fixed(24), fixed(24), s.opt.get());
	EXPECT_EQ(kp.angle, -1);
	EXPECT_EQ(g_capture.calls, 0);
}

} // namespace
