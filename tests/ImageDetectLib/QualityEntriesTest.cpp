// The block-quality and VDM block entries called as a caller calls them, on
// labelled images generated here from held-out seeds: what each grades,
// and the grid of blocks it grades over.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FingerprintGenerator.h"
#include "ImageTestSupport.h"
#include "VarietySet.h"
#include "detect/IDVdmCoverage.h"
#include "detect/IDWet.h"
#include "base/G3Image.h"
#include "g3_img_normalize.h"
#include "models/BlockQualityModels.h"
#include "weights/ImageDetectWeights.h"
#include "weights/WeightTables.h"

namespace {

using kvfpgen::Condition;

constexpr uint64_t kSeed = kvfpgen::VarietySet::kHeldOutSeedBase + 53;

std::vector<kvfpgen::LabelledImpression> made(int type, Condition c, double severity, int n)
{
	static kvfpgen::FingerprintGenerator gen19(kSeed, 19), gen29(kSeed, 29);
	return idtest::labelled(type == 29 ? gen29 : gen19, c, severity, n);
}

using idtest::contactShare;

bool trainedTablesBuiltIn()
{
	return VGG_WEIGHT_BLOCK_QTY_RE528_RO616.values == weights::kTrainedBlockQtyRE528RO616Table.values &&
	       VGG_WEIGHT_VO613_VDM.values == imagedetect::kTrainedVdmBlockTable.values;
}

struct Grade {
	int32_t share = -1, score = -1;
};

Grade qty616(const kvfpgen::LabelledImpression &im)
{
	Grade g;
	EXPECT_EQ(IDapi_get_img_qty616(im.image.pixels.data(), im.image.width, im.image.height, &g.share, &g.score), 0);
	return g;
}

Grade qty617(const kvfpgen::LabelledImpression &im)
{
	Grade g;
	EXPECT_EQ(IDapi_get_img_qty617(im.image.pixels.data(), im.image.width, im.image.height, &g.share, &g.score), 0);
	return g;
}

// The grade of the central-crop table on the 108 x 21 window at column 6,
// row 2 of a 120 x 25 image, cut here.
Grade cropTableGrade(const std::vector<uint8_t> &px)
{
	std::vector<uint8_t> window(108 * 21);
	for (int y = 0; y < 21; ++y)
		std::memcpy(&window[size_t(y) * 108], &px[size_t(y + 2) * 120 + 6], 108);
	ml_blocks_result rec;
	Grade g;
	g.score = MLfinger_detect_three_type_616_16(window.data(), 108, 21, 7, 2,
						    &weights::kTrainedBlockQtyRE528RO616Table, &rec);
	g.share = rec.percentage;
	return g;
}

TEST(QualityEntries, CentralCropEntryGradesLikeTheCropTable)
{
	if (!trainedTablesBuiltIn())
		GTEST_SKIP() << "the build installs the stand-in tables";
	struct Row {
		Condition c;
		double severity;
	} rows[] = { { Condition::Clean, 0.0 }, { Condition::Dry, 0.5 }, { Condition::Wet, 0.8 },
		     { Condition::Blank, 0.5 }, { Condition::Heavy, 0.7 }, { Condition::Scar, 0.8 },
		     { Condition::Partial, 0.7 } };
	double mean[4] = {};
	for (size_t r = 0; r < sizeof rows / sizeof rows[0]; ++r)
		for (const auto &im : made(29, rows[r].c, rows[r].severity, 4)) {
			SCOPED_TRACE(kvfpgen::ConditionSampler::name(rows[r].c));
			const Grade g = qty616(im), want = cropTableGrade(im.image.pixels);
			EXPECT_EQ(g.score, want.score);
			EXPECT_EQ(g.share, want.share);
			// The plain entry takes the central crop for every size but 132 x 32.
			int32_t score = -1;
			EXPECT_EQ(IDapi_get_img_qty(im.image.pixels.data(), 120, 25, &score), 0);
			EXPECT_EQ(score, want.score);
			if (r < 4)
				mean[r] += g.score / 4.0;
			if (rows[r].c == Condition::Blank) {
				EXPECT_EQ(g.share, 0);
			}
			if (rows[r].c == Condition::Clean) {
				EXPECT_GE(g.share, 90);
			}
		}
	// Clean above dry above wet above an empty sensor.
	EXPECT_GT(mean[0], mean[1]);
	EXPECT_GT(mean[1], mean[2]);
	EXPECT_GE(mean[2], mean[3]);
	EXPECT_EQ(mean[3], 0.0);
}

TEST(QualityEntries, CentralCropShareFollowsTheContact)
{
	if (!trainedTablesBuiltIn())
		GTEST_SKIP() << "the build installs the stand-in tables";
	int between = 0;
	for (double severity : { 0.5, 0.7, 0.9 })
		for (const auto &im : made(29, Condition::Partial, severity, 4)) {
			// The contact under the central window.
			double c = 0;
			for (int y = 2; y < 23; ++y)
				for (int x = 6; x < 114; ++x)
					c += im.maps.contact[size_t(y) * 120 + size_t(x)];
			c /= 255.0 * 108 * 21;
			const Grade g = qty616(im);
			EXPECT_NEAR(g.share, 100.0 * c, 25.0) << "contact " << c;
			between += c > 0.25 && c < 0.75;
		}
	EXPECT_GE(between, 2);
	// A finger over the whole window: every block is finger.
	for (const auto &im : made(29, Condition::Clean, 0.0, 4))
		EXPECT_GE(qty616(im).share, 95);
}

// A grid of n blocks can only report shares 100 k / n and scores 25 L / n
// (L the sum of the levels 0..4 of the blocks).
bool onGrid(const Grade &g, int n)
{
	bool share = false, score = false;
	for (int k = 0; k <= n; ++k)
		share = share || g.share == 100 * k / n;
	for (int l = 0; l <= 4 * n; ++l)
		score = score || g.score == 25 * l / n;
	return share && score;
}

TEST(QualityEntries, ResampledGridCoversTheWholeImage)
{
	if (!trainedTablesBuiltIn())
		GTEST_SKIP() << "the build installs the stand-in tables";
	// 57 x 46 is resampled to 41 x 33: 3 x 3 blocks; 120 x 25 to 86 x 18:
	// 6 x 2 blocks.
	const struct {
		int type, blocks;
	} sensors[] = { { 19, 9 }, { 29, 12 } };
	for (const auto &s : sensors) {
		SCOPED_TRACE("type " + std::to_string(s.type));
		int offGrid = 0, partway = 0;
		for (double severity : { 0.6, 0.8, 1.0 })
			for (const auto &im : made(s.type, Condition::Partial, severity, 4)) {
				const Grade g = qty617(im);
				offGrid += !onGrid(g, s.blocks);
				partway += g.share % 50 != 0;
				EXPECT_NEAR(g.share, 100.0 * contactShare(im), 25.0);
			}
		EXPECT_EQ(offGrid, 0);
		// Shares that a grid of other block counts could not give as well.
		EXPECT_GE(partway, 3);
		for (const auto &im : made(s.type, Condition::Clean, 0.0, 3))
			EXPECT_GE(qty617(im).share, 85);
		for (const auto &im : made(s.type, Condition::Blank, 0.5, 3))
			EXPECT_EQ(qty617(im).share, 0);
	}
	// 132 x 32 is graded on 94 x 23 (5/7, rounded), 6 x 2 blocks; 134 x 32
	// on 96 x 23, 7 x 2 blocks.
	auto striped = [](int w) {
		std::vector<uint8_t> img(size_t(w) * 32);
		for (int y = 0; y < 32; ++y)
			for (int x = 0; x < w; ++x)
				img[size_t(y) * w + size_t(x)] =
					uint8_t(x < 50 ? 230 : ((x - 40) * (x - 40) + y * y * 3) / 40 % 2 ? 60 : 200);
		return img;
	};
	auto direct = [](const std::vector<uint8_t> &img, int w, int w2, ml_blocks_result &rec) {
		uint8_t **r = resample_image(img.data(), w, 32, w2, 23);
		EXPECT_NE(r, nullptr);
		const int s = MLfinger_detect_three_type_616_16(r[0], w2, 23, w2 / 16 + 1, 2,
							       &weights::kTrainedBlockQtyRE528RO616Table, &rec);
		G3FreeImage(r);
		return s;
	};
	int32_t share = -1, score = -1;
	ml_blocks_result rec;
	const std::vector<uint8_t> wide = striped(134);
	const int wantWide = direct(wide, 134, 96, rec);
	EXPECT_EQ(IDapi_get_img_qty617(wide.data(), 134, 32, &share, &score), 0);
	EXPECT_EQ(score, wantWide);
	EXPECT_EQ(share, rec.percentage);
	const std::vector<uint8_t> img = striped(132);
	const int want = direct(img, 132, 94, rec);
	EXPECT_EQ(IDapi_get_img_qty617(img.data(), 132, 32, &share, &score), 0);
	EXPECT_EQ(score, want);
	EXPECT_EQ(share, rec.percentage);
	EXPECT_EQ(IDapi_get_img_qty(img.data(), 132, 32, &score), 0);
	EXPECT_EQ(score, want);
}

using idtest::vdmLevels;

TEST(VdmCoverageEntry, BlockMethodCountsTheGrid)
{
	if (!trainedTablesBuiltIn())
		GTEST_SKIP() << "the build installs the stand-in tables";
	// On 57 x 46 the blocks start at columns 2, 12, 22, 32 and rows 1, 11,
	// 21: 12 blocks, against a divisor of 5 x 4 grid positions. A covered
	// image reads at most 60 %, every reading is a multiple of 5.
	for (const auto &im : made(19, Condition::Clean, 0.0, 4)) {
		const std::vector<uint8_t> v = vdmLevels(im.image.pixels);
		const int cov = algo_check_vdm_coverage(v.data(), 57, 46, nullptr, 8);
		EXPECT_GE(cov, 50);
		EXPECT_LE(cov, 60);
		EXPECT_EQ(cov % 5, 0) << cov;
	}
	int partway = 0;
	for (const auto &im : made(19, Condition::Partial, 0.7, 6)) {
		const std::vector<uint8_t> v = vdmLevels(im.image.pixels);
		const int cov = algo_check_vdm_coverage(v.data(), 57, 46, nullptr, 8);
		EXPECT_EQ(cov % 5, 0) << cov;
		EXPECT_LE(cov, 60);
		partway += cov > 0 && cov < 60;
	}
	EXPECT_GE(partway, 2);
	for (const auto &im : made(19, Condition::Blank, 0.5, 3)) {
		const std::vector<uint8_t> v = vdmLevels(im.image.pixels);
		EXPECT_EQ(algo_check_vdm_coverage(v.data(), 57, 46, nullptr, 8), 0);
	}
}

} // namespace
