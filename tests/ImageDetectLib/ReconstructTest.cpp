// Reconstruction chain, area resampling, block sampling and the
// block-majority finger detector, image generators.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "../ZediAlgorithmBase/PassThroughTables.h"
#include "G3ImageNetTables.h"
#include "GeneratedCases.h"
#include "base/KSAlloc.h"
#include "detect/IDBlockClassifier.h"
#include "detect/IDReconstruct.h"
#include "layers/MLTypes.h"
#include "nets/ResidualNetworks.h"
#include "weights/ImageDetectWeights.h"

namespace {

using namespace imagedetect_test;

TEST(Reconstruct, FrozenTables)
{
	long sum = 0;
	for (int i = 0; i < 256; ++i)
		sum += default_hist_cdf[i];
	EXPECT_EQ(sum, 131074);
	EXPECT_EQ(default_hist_cdf[0], 5);
	EXPECT_EQ(default_hist_cdf[119], 499);
	for (int i = 120; i <= 129; ++i)
		EXPECT_EQ(default_hist_cdf[i], 500);
	EXPECT_EQ(default_hist_cdf[255], 1024);
	EXPECT_EQ(gaussian_filter_r3[0] * 2 + gaussian_filter_r3[1] * 2 + gaussian_filter_r3[2] * 2 + gaussian_filter_r3[3], 1023);
}

TEST(Reconstruct, StretchPieces)
{
	std::vector<uint8_t> v = { 40, 90, 200, 90, 41 };
	int hi = 0, lo = 0;
	IPcount_max_min8(v.data(), 5, &hi, &lo, 0);
	EXPECT_EQ(lo, 40);
	EXPECT_EQ(hi, 200);
	std::vector<int32_t> vals = { 3, 9, 27 };
	IPnormalize_to(vals.data(), 3, 5, 5);
	EXPECT_EQ(vals, (std::vector<int32_t>{ 3, 9, 27 }));
	IPnormalize_to(vals.data(), 3, 27, 3);
	// The high level itself scales to 24 x 2730; only values above it clip.
	EXPECT_EQ(vals, (std::vector<int32_t>{ 0, 6 * 2730, 24 * 2730 }));
	std::vector<uint8_t> back(3);
	IPreverse_to(back.data(), vals.data(), 3);
	EXPECT_EQ(back, (std::vector<uint8_t>{ 0, 64, 255 }));
	const uint8_t run[8] = { 10, 20, 30, 40, 50, 60, 70, 80 };
	EXPECT_EQ(check_line_byte(run, 8), 70);
	EXPECT_EQ(is_avail_block_byte(run, 8), 2);
	EXPECT_EQ(check_line_byte(run, 0), -255);
	const uint8_t flatRun[8] = { 10, 20, 20, 20, 20, 20, 20, 20 };  // range 10: no contrast
	EXPECT_EQ(is_avail_block_byte(flatRun, 8), 0);
	// The mean 15 / 8 truncates to 1.
	const uint8_t step[8] = { 0, 0, 0, 0, 0, 0, 0, 15 };
	int32_t hist[256] = {};
	EXPECT_EQ(fill_hist_table_byte(step, 8, hist), 1);
	EXPECT_EQ(hist[0], 7);
	EXPECT_EQ(fill_hist_table_byte(flatRun, 8, hist), -1);
	EXPECT_EQ(hist[20], 7);
	// 10 % of the levels 0..99 clipped at either end.
	std::vector<uint8_t> ramp(100);
	for (int i = 0; i < 100; ++i)
		ramp[size_t(i)] = uint8_t(i);
	IPcount_max_min8(ramp.data(), 100, &hi, &lo, 10);
	EXPECT_EQ(lo, 10);
	EXPECT_EQ(hi, 89);
	// A span of 4 scales by 65535 / 4 = 16383.
	std::vector<int32_t> four = { 1, 2, 5 };
	IPnormalize_to(four.data(), 3, 5, 1);
	EXPECT_EQ(four, (std::vector<int32_t>{ 0, 16383, 65532 }));
}

// The blur written out from its definition: floored terms, edges mirrored
// without repeating the edge sample, rows first, then columns of the
// row results.
std::vector<uint8_t> slowBlur(const std::vector<uint8_t> &in, int rows, int cols)
{
	const int w[4] = { 72, 134, 195, 221 };
	auto mirror = [](int k, int n) {
		while (k < 0 || k > n - 1)
			k = k < 0 ? -k : 2 * (n - 1) - k;
		return k;
	};
	auto line = [&](auto at, int n, int j) {
		int s = at(j) * w[3] / 1024;
		for (int t = 0; t < 3; ++t)
			s += (at(mirror(j - 3 + t, n)) + at(mirror(j + 3 - t, n))) * w[t] / 1024;
		return uint8_t(s);
	};
	std::vector<uint8_t> mid(in.size()), out(in.size());
	for (int r = 0; r < rows; ++r)
		for (int c = 0; c < cols; ++c)
			mid[size_t(r * cols + c)] = line([&](int k) { return int(in[size_t(r * cols + k)]); }, cols, c);
	for (int c = 0; c < cols; ++c)
		for (int r = 0; r < rows; ++r)
			out[size_t(r * cols + c)] = line([&](int k) { return int(mid[size_t(k * cols + c)]); }, rows, r);
	return out;
}

TEST(Reconstruct, BlurMatchesDefinition)
{
	std::vector<uint8_t> img(7 * 9);
	unsigned seed = 17;
	for (uint8_t &v : img) {
		seed = seed * 1103515245u + 12345u;
		v = uint8_t(seed >> 16);
	}
	const std::vector<uint8_t> want = slowBlur(img, 7, 9);
	separable_filter_int(img.data(), 7, 9, gaussian_filter_r3, 3);
	EXPECT_EQ(img, want);
}

// Checksums of the whole chain, computed by an independent script from
// the definitions, for one and two smoothing passes.
TEST(Reconstruct, ChainKnownAnswers)
{
	const int w = 20, h = 14;
	std::vector<uint8_t> img(size_t(w) * h);
	unsigned seed = 21;
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x) {
			seed = seed * 1103515245u + 12345u;
			const int n = int((seed >> 16) & 0xFFFF);
			img[size_t(y * w + x)] = uint8_t(40 + (x * x + y * 3) % 37 * 3 + n % 30 + (x > 12 ? 60 : 0));
		}
	auto sums = [](const uint8_t *p, size_t n) {
		long sum = 0, weighted = 0;
		for (size_t i = 0; i < n; ++i) {
			sum += p[i];
			weighted = (weighted + long(i) * p[i]) % 1000003;
		}
		return std::pair{ sum, weighted };
	};
	struct Case {
		int passes;
		std::pair<long, long> phase, chain;
	};
	for (const Case &c : { Case{ 1, { 36897, 149059 }, { 34987, 917753 } }, Case{ 2, { 34083, 758479 }, { 34965, 934361 } } }) {
		std::vector<uint8_t> phase = img;
		phase_1_process_c(phase.data(), h, w, c.passes);
		EXPECT_EQ(sums(phase.data(), phase.size()), c.phase) << c.passes;
		uint8_t *out = IPreconstruct_image_int(img.data(), w, h, c.passes);
		ASSERT_NE(out, nullptr);
		EXPECT_EQ(sums(out, img.size()), c.chain) << c.passes;
		KSFree(out);
	}
}

TEST(Reconstruct, HistogramMatchAndBlur)
{
	// Half the pixels at level 0, half at 255: level 0 reaches 512/1024.
	int32_t hist[256] = {}, map[256] = {};
	hist[0] = 500;
	hist[255] = 524;
	hist_match_int(hist, 1024, 1024, default_hist_cdf, map);
	EXPECT_EQ(map[0], 120);
	EXPECT_EQ(map[255], 255);
	std::vector<uint8_t> white(12 * 9, 255);
	separable_filter_int(white.data(), 9, 12, gaussian_filter_r3, 3);
	EXPECT_EQ(white, std::vector<uint8_t>(12 * 9, 251));
}

TEST(Reconstruct, GeneratedImageComesOutTwoPeaked)
{
	const Generated g = generate(29, Kind::Full, 0);
	uint8_t *out = IPreconstruct_image_int(g.pixels.data(), g.width, g.height, 2);
	ASSERT_NE(out, nullptr);
	// Matched to the symmetric two-peaked target and lightly blurred: a
	// wide range around mid grey.
	const auto [lo, hi] = std::minmax_element(out, out + 3000);
	long sum = 0;
	for (int i = 0; i < 3000; ++i)
		sum += out[i];
	EXPECT_LT(*lo, 100);
	EXPECT_GT(*hi, 155);
	EXPECT_GT(sum / 3000, 100);
	EXPECT_LT(sum / 3000, 156);
	KSFree(out);
}

TEST(Resample, AreaWeights)
{
	std::vector<uint8_t> img(8 * 6);
	for (int i = 0; i < 48; ++i)
		img[i] = uint8_t(i * 5);
	uint8_t *same = IPresample(img.data(), 8, 6, 8, 6);
	ASSERT_NE(same, nullptr);
	EXPECT_TRUE(std::equal(img.begin(), img.end(), same));
	KSFree(same);
	uint8_t *half = IPresample(img.data(), 8, 6, 4, 3);
	ASSERT_NE(half, nullptr);
	for (int y = 0; y < 3; ++y)
		for (int x = 0; x < 4; ++x) {
			const int s = img[(2 * y) * 8 + 2 * x] + img[(2 * y) * 8 + 2 * x + 1] + img[(2 * y + 1) * 8 + 2 * x] +
				      img[(2 * y + 1) * 8 + 2 * x + 1];
			EXPECT_EQ(half[y * 4 + x], (s + 2) / 4);
		}
	KSFree(half);
	EXPECT_EQ(IPresample(img.data(), 8, 6, 40000, 3), nullptr);
}

TEST(BlockSampling, Placement)
{
	std::vector<uint8_t> img(200 * 100);
	std::vector<int32_t> samples(15 * 1024);
	uint16_t offsets[15] = {};
	IDBlockLayout a{ img.data(), 100, 100, 5, 1, 32 };
	ASSERT_EQ(vgg_sample_blocks(&a, samples.data(), offsets), 5);
	const int cols[5] = { 0, 17, 34, 51, 68 };
	for (int i = 0; i < 5; ++i)
		EXPECT_EQ(offsets[i], cols[i] + 100 * 34);  // one row, centred: gap (68 << 10) / 2
	IDBlockLayout b{ img.data(), 200, 60, 5, 3, 32 };
	ASSERT_EQ(vgg_sample_blocks(&b, samples.data(), offsets), 15);
	const int bx[5] = { 6, 45, 83, 122, 161 }, by[3] = { 0, 14, 28 };
	for (int r = 0; r < 3; ++r)
		for (int c = 0; c < 5; ++c)
			EXPECT_EQ(offsets[r * 5 + c], bx[c] + 200 * by[r]);
	// Blocks taller than the image cannot be placed.
	IDBlockLayout c{ img.data(), 200, 20, 5, 2, 32 };
	EXPECT_EQ(vgg_sample_blocks(&c, samples.data(), offsets), 0);
}

TEST(BlockMajority, HoleFillingAndWhiteImage)
{
	// All-zero block network with margin 1 accepts every block in range.
	const std::vector<int32_t> zero(292, 0);
	const ml_weight_table t{ zero.data(), zero.size() };
	std::vector<uint8_t> img(200 * 120, 128);
	// The middle block of the 5 x 3 grid is white: its mean skips the network.
	for (int y = 40; y < 80; ++y)
		for (int x = 80; x < 120; ++x)
			img[y * 200 + x] = 250;
	IDBlockInfo info;
	EXPECT_EQ(vgg_finger_detect(img.data(), 200, 120, 5, 3, 1, &t, 0, &info), 1);
	EXPECT_EQ(info.count, 15);
	EXPECT_EQ(info.percentage, 100);
	EXPECT_EQ(info.verdicts[7], 1);
	std::vector<uint8_t> white(200 * 120, 250);
	EXPECT_EQ(vgg_finger_detect(white.data(), 200, 120, 5, 3, 1, &t, 0, &info), 0);
	EXPECT_EQ(info.percentage, 0);
	EXPECT_EQ(IPvgg_finger_detect(0, white.data(), 200, 120, &info), 0);
	EXPECT_EQ(vgg_finger_detect(img.data(), 200, 120, 20, 20, 1, &t, 0, &info), 0);  // 400 blocks
}

TEST(BlockSampling, OneBlockCentredOnAShortSide)
{
	// 25 rows under a 32-row block: rows -3..28, the missing ones repeat the
	// first and last image rows. Columns overlap: step (88 << 10) / 4.
	std::vector<uint8_t> img(120 * 25);
	for (int y = 0; y < 25; ++y)
		for (int x = 0; x < 120; ++x)
			img[size_t(y * 120 + x)] = uint8_t(y * 10 + x % 7);
	IDBlockLayout l{ img.data(), 120, 25, 5, 1, 32 };
	std::vector<int32_t> samples(5 * 1024);
	uint16_t offsets[5] = {};
	ASSERT_EQ(vgg_sample_blocks(&l, samples.data(), offsets), 5);
	const int cols[5] = { 0, 22, 44, 66, 88 };
	for (int b = 0; b < 5; ++b) {
		EXPECT_EQ(offsets[b], cols[b]);
		for (int j = 0; j < 32; ++j) {
			const int row = std::min(std::max(j - 3, 0), 24);
			for (int i = 0; i < 32; i += 31)
				EXPECT_EQ(samples[size_t(b * 1024 + j * 32 + i)], img[size_t(row * 120 + cols[b] + i)])
					<< b << " " << j << " " << i;
		}
	}
	// Several block rows cannot share 25 rows.
	l.down = 3;
	EXPECT_EQ(vgg_sample_blocks(&l, samples.data(), offsets), 0);
}

// With the all-zero network and margin 1 a block is finger exactly when
// its sum lies in 35840 .. 225280 (mean grey 35 .. 220), so the verdicts
// are painted as block levels.
std::vector<uint8_t> paintBlocks(int w, int h, const std::vector<int> &cols, const std::vector<int> &rows,
				 const std::vector<std::vector<uint8_t>> &levels)
{
	std::vector<uint8_t> img(size_t(w) * h, 128);
	for (size_t r = 0; r < rows.size(); ++r)
		for (size_t c = 0; c < cols.size(); ++c)
			for (int y = 0; y < 32; ++y)
				for (int x = 0; x < 32; ++x)
					img[size_t(rows[r] + y) * w + size_t(cols[c] + x)] = levels[r][c];
	return img;
}

TEST(BlockMajority, SumRangeHolesAndMajority)
{
	const std::vector<int32_t> zero(292, 0);
	const ml_weight_table t{ zero.data(), zero.size() };
	IDBlockInfo info;
	// 200 x 120: columns 6, 45, 83, 122, 161; rows 6, 44, 82. Means of 35
	// and 220 are in range, 34 and 221 are not.
	std::vector<uint8_t> img = paintBlocks(200, 120, { 6, 45, 83, 122, 161 }, { 6 }, { { 35, 34, 220, 221, 128 } });
	EXPECT_EQ(vgg_finger_detect(img.data(), 200, 120, 5, 3, 1, &t, 0, &info), 1);
	const uint8_t want[15] = { 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
	EXPECT_TRUE(std::equal(want, want + 15, info.verdicts));
	EXPECT_EQ(info.percentage, 86);
	// One block of two (at columns 45 and 122, row 44) is no majority.
	img = paintBlocks(200, 120, { 45, 122 }, { 44 }, { { 128, 250 } });
	EXPECT_EQ(vgg_finger_detect(img.data(), 200, 120, 2, 1, 1, &t, 0, &info), 0);
	EXPECT_EQ(info.percentage, 50);
	// 7 x 5 blocks on 240 x 176 (columns 2 + 34 k, rows 2 + 34 k): two
	// neighbouring holes with seven finger neighbours each fill each other
	// (the first sees the second's 7); a lone hole beside the border's
	// non-finger block stays.
	const std::vector<int> cols = { 2, 36, 70, 104, 138, 172, 206 }, rows = { 2, 36, 70, 104, 138 };
	std::vector<std::vector<uint8_t>> levels(5, std::vector<uint8_t>(7, 128));
	levels[2][2] = levels[2][3] = 250;  // the pair
	levels[1][5] = levels[0][6] = 250;  // a hole and a border block beside it
	img = paintBlocks(240, 176, cols, rows, levels);
	EXPECT_EQ(vgg_finger_detect(img.data(), 240, 176, 7, 5, 1, &t, 0, &info), 1);
	EXPECT_EQ(info.verdicts[2 * 7 + 2], 1);
	EXPECT_EQ(info.verdicts[2 * 7 + 3], 1);
	EXPECT_EQ(info.verdicts[1 * 7 + 5], 0);
	EXPECT_EQ(info.verdicts[6], 0);
	EXPECT_EQ(info.percentage, 100 * 33 / 35);
}

TEST(BlockMajority, ResidualNetworkCoversThe120x25Sensor)
{
	// The residual network's output 1 is max(0, 2m - 255) of the mean of a
	// block's top-left 2 x 2 pixels (here image row 0, repeated above the
	// image); output 0 is 50. Blocks start at columns 0, 22, 44, 66 and 88.
	const auto t = nettables::passThrough<ML_WEIGHTS_RN_FINGER_BLOCK>(
		{ { 1, 4, 0 }, { 4, 8, 0 }, { 8, 8, -1 }, { 8, 16, 0 }, { 16, 16, -1 }, { 16, 32, 0 } },
		{ 32, 128, { 0 }, 2, 1, { 50, 0 } });
	const ml_weight_table table{ t.data(), t.size() };
	struct {
		std::vector<int> fingerCols;
		int expected, percentage;
	} const cases[] = { { { 22, 66 }, 0, 40 }, { { 22, 66, 88 }, 1, 60 }, { {}, 0, 0 } };
	for (const auto &c : cases) {
		std::vector<uint8_t> img(120 * 25, 100);
		for (int x : c.fingerCols)
			img[size_t(x)] = img[size_t(x + 1)] = 200;  // 2 x 200 - 255 = 145 > 50
		IDBlockInfo info;
		EXPECT_EQ(vgg_finger_detect(img.data(), 120, 25, 5, 3, 0, &table, 1, &info), c.expected);
		EXPECT_EQ(info.count, 5);
		EXPECT_EQ(info.percentage, c.percentage);
		for (int b = 0; b < 5; ++b)
			EXPECT_EQ(info.verdicts[b], std::count(c.fingerCols.begin(), c.fingerCols.end(), 22 * b) ? 1 : 0) << b;
		EXPECT_EQ(info.offsets[4], 88);
	}
	// The fixed entry grades the sensor's five blocks; its verdict is the
	// installed table's. The hand-built stand-in calls none of them finger.
	const std::vector<uint8_t> grey(120 * 25, 100);
	IDBlockInfo info;
	EXPECT_GE(IPvgg_finger_detect(0, grey.data(), 120, 25, &info), 0);
	EXPECT_EQ(info.count, 5);
	EXPECT_EQ(info.offsets[1], 22);
	EXPECT_EQ(vgg_finger_detect(grey.data(), 120, 25, 5, 3, 0, &imagedetect::kStandInFingerBlock, 0, &info), 0);
	EXPECT_EQ(info.count, 5);
	// A bias of 1 makes the all-zero residual stand-in accept every block.
	EXPECT_EQ(vgg_finger_detect(grey.data(), 120, 25, 5, 3, 1, &imagedetect::kStandInRnFingerBlock, 1, &info), 1);
	EXPECT_EQ(info.percentage, 100);
}

TEST(BlockMajority, TableMustFitTheSelectedNetwork)
{
	const std::vector<uint8_t> grey(200 * 120, 128);
	IDBlockInfo info;
	std::memset(&info, 0xAB, sizeof info);
	EXPECT_EQ(vgg_finger_detect(grey.data(), 200, 120, 5, 3, 1, &VGG_WEIGHT, 1, &info), ML_ERR_WEIGHTS);
	EXPECT_EQ(info.count, 0);
	EXPECT_EQ(vgg_finger_detect(grey.data(), 200, 120, 5, 3, 1, &VGG_WEIGHT_RN_FINGER_BLOCK, 0, &info), ML_ERR_WEIGHTS);
	EXPECT_EQ(vgg_finger_detect(grey.data(), 200, 120, 5, 3, 1, nullptr, 0, &info), ML_ERR_WEIGHTS);
	// A fitting table runs: a flat grey frame is no finger to the trained
	// table, every block is to the residual stand-in at a margin of 1.
	EXPECT_EQ(vgg_finger_detect(grey.data(), 200, 120, 5, 3, 1, &imagedetect::kTrainedFingerBlockTable, 0, &info), 0);
	EXPECT_EQ(info.count, 15);
	EXPECT_EQ(vgg_finger_detect(grey.data(), 200, 120, 5, 3, 1, &imagedetect::kStandInRnFingerBlock, 7, &info), 1);
}

TEST(Generators, SizesAndPassThroughTables)
{
	const Generated g = generate(29, Kind::Full, 0);
	std::vector<uint8_t> out(168 * 43);
	EXPECT_EQ(IDgenerate_SuperResolution(g.pixels.data(), out.data(), 120, 25, 168, 42, &Mar22_srz_e200_SRZ_table),
		  ID_ERR_SIZE);
	EXPECT_EQ(IDgenerate_SuperResolution(nullptr, out.data(), 120, 25, 168, 43, &Mar22_srz_e200_SRZ_table),
		  ID_ERR_ALLOC);
	// 1.4 x 122 = 170.8 rounds to 171.
	EXPECT_EQ(IDgenerate_SuperResolution(nullptr, out.data(), 122, 25, 170, 43, &Mar22_srz_e200_SRZ_table),
		  ID_ERR_SIZE);
	EXPECT_EQ(IDgenerate_SuperResolution(nullptr, out.data(), 122, 25, 171, 43, &Mar22_srz_e200_SRZ_table),
		  ID_ERR_ALLOC);
	EXPECT_EQ(IDgenerate_SuperResolution(g.pixels.data(), out.data(), 120, 25, 168, 43, &Mar22_srz_e200_SRZ_table), 0);
	std::vector<uint8_t> same(3000);
	// The stand-in's verdict; the installed wet table may be a trained one.
	EXPECT_EQ(IDgenerate_WettoNormal(g.pixels.data(), same.data(), 120, 25, &g3_image_net_pass_through), 0);
	EXPECT_EQ(same, g.pixels);
	EXPECT_EQ(IDgenerate_HeavytoLight(g.pixels.data(), nullptr, 120, 25, &Jul16_h2l_2499_H2L_table), ID_ERR_ALLOC);
}

} // namespace
