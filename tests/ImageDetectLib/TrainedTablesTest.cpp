// The block-quality, finger-block and VDM coverage tables trained on
// labelled generated images. First through the product's networks on fixed
// inputs, whose outputs must equal the training script's integer re-run
// (weight layout, flattening order, fixed-point rounding); then on images
// generated here for their labels: a finger against a blank frame, half
// contact against full, wet against dry.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "../../bench/detectors/DetectorBlockSums.h"
#include "FingerprintGenerator.h"
#include "ImageTestSupport.h"
#include "detect/IDBlockClassifier.h"
#include "detect/IDVdmCoverage.h"
#include "models/BlockQualityModels.h"
#include "nets/NetworkDefs.h"
#include "nets/OtherNetworks.h"
#include "nets/ResidualNetworks.h"
#include "nets/SmallQualityNets.h"
#include "weights/ImageDetectWeights.h"
#include "weights/WeightTables.h"

namespace {

#include "../../training/generated/BlockQtyCropTrained.inc"
#include "../../training/generated/BlockQtyRE528Trained.inc"
#include "../../training/generated/BlockQtyRO616Trained.inc"
#include "../../training/generated/FingerBlockTrained.inc"
#include "../../training/generated/RnFingerBlockTrained.inc"
#include "../../training/generated/VdmBlockTrained.inc"
#include "../../training/generated/VdmCoverageTrained.inc"

using kvfpgen::Condition;

// The training script's check_inputs(): a triangle wave of period 6 + k on
// grey 40..230 for k = 0, 1, a flat frame of 200 for k = 2.
std::vector<int32_t> checkInput(int k, int w, int h)
{
	std::vector<int32_t> v(size_t(w) * size_t(h), 200);
	if (k == 2)
		return v;
	const int period = 6 + k;
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x) {
			const int phase = (x * (2 - k) + y * (1 + k)) % period;
			const int tri = 2 * phase - period < 0 ? period - 2 * phase : 2 * phase - period;
			v[size_t(y) * size_t(w) + size_t(x)] = 40 + tri * 190 / period;
		}
	return v;
}

TEST(TrainedTables, ProductNetworksReproduceTheScriptsIntegerRun)
{
	for (int k = 0; k < 3; ++k) {
		SCOPED_TRACE("check input " + std::to_string(k));
		const std::vector<int32_t> block = checkInput(k, 16, 16);

		const ml_weight_table re528{ kTrainedBlockQtyRE528, ML_WEIGHTS_QTY_16 };
		const int32_t *o = kTrainedBlockQtyRE528Check + 3 * k;
		const int want = o[2] > (o[0] > o[1] ? o[0] : o[1]) ? 2 : (o[1] > o[0] ? 1 : 0);
		EXPECT_EQ(ml_vgg_inference_qty_16(block.data(), 16, 16, &re528), want);

		std::vector<int32_t> plane(18 * 18, 0);
		for (int y = 0; y < 16; ++y)
			std::memcpy(&plane[size_t(y + 1) * 18 + 1], &block[size_t(y) * 16], 16 * sizeof(int32_t));
		const struct {
			const int32_t *values, *check;
		} shares[] = { { kTrainedBlockQtyRO616, kTrainedBlockQtyRO616Check },
			       { kTrainedBlockQtyCrop, kTrainedBlockQtyCropCheck } };
		for (const auto &s : shares) {
			const ml_weight_table t{ s.values, ML_WEIGHTS_QTY_RO616_16 };
			std::vector<int32_t> work(3104, 0);
			int32_t pct[4] = { -1, -1, -1, -1 };
			ASSERT_EQ(ml_vgg_inference_qty_RE528_RO616_16(plane.data(), 16, 16, work.data(), &t, pct), ML_OK);
			for (int c = 0; c < 4; ++c)
				EXPECT_EQ(pct[c], s.check[4 * k + c]) << "share " << c;
		}

		const struct {
			const int32_t *values, *check;
			int divide;
		} blocks[] = { { kTrainedFingerBlock, kTrainedFingerBlockCheck, 1 }, { kTrainedVdmBlock, kTrainedVdmBlockCheck, 4 } };
		for (const auto &b : blocks) {
			std::vector<int32_t> in(block);
			for (int32_t &v : in)
				v /= b.divide;
			const ml_weight_table t{ b.values, 292 };
			int32_t out[2] = { 0, 0 };
			ASSERT_GE(mlvgg_inference(in.data(), out, &t), 0);
			EXPECT_EQ(out[0], b.check[2 * k]);
			EXPECT_EQ(out[1], b.check[2 * k + 1]);
		}

		// The residual network takes the whole 32 x 32 block.
		const std::vector<int32_t> whole = checkInput(k, 32, 32);
		const ml_weight_table rn{ kTrainedRnFingerBlock, ML_WEIGHTS_RN_FINGER_BLOCK };
		int32_t rnOut[2] = { 0, 0 };
		ASSERT_EQ(ml_rn_finger_block_outputs(whole.data(), &rn, rnOut), ML_OK);
		EXPECT_EQ(rnOut[0], kTrainedRnFingerBlockCheck[2 * k]);
		EXPECT_EQ(rnOut[1], kTrainedRnFingerBlockCheck[2 * k + 1]);

		std::vector<int32_t> vdm = checkInput(k, 120, 25);
		for (int32_t &v : vdm)
			v = (v / 4) * 255 >> 6;
		const ml_weight_table t{ kTrainedVdmCoverage, 1777 };
		int32_t result = 0;
		ASSERT_EQ(ml_inference_predict_VDM_RE528(vdm.data(), 120, 25, &t, &result), ML_OK);
		EXPECT_EQ(result, kTrainedVdmCoverageCheck[k]);
	}
}

// Labelled images of seed 31 made here: `n` (at most 4) of one condition,
// all of finger 0, so each sensor type builds one master finger.
std::vector<kvfpgen::LabelledImpression> made(int type, Condition c, double severity, int n)
{
	static kvfpgen::FingerprintGenerator gen19(31, 19), gen29(31, 29);
	return idtest::labelled(type == 29 ? gen29 : gen19, c, severity, n);
}

using idtest::contactShare;

using idtest::vdmLevels;

TEST(TrainedTables, FingerBlocksTellAFingerFromABlankFrame)
{
	struct Case {
		Condition condition;
		double severity;
		int finger, lowest, highest;  // the vote, and the range of its percentage
	} cases[] = { { Condition::Clean, 0.0, 1, 80, 100 }, { Condition::Blank, 0.5, 0, 0, 0 } };
	for (const Case &c : cases)
		for (const auto &im : made(19, c.condition, c.severity, 3)) {
			SCOPED_TRACE(kvfpgen::ConditionSampler::name(c.condition));
			IDBlockInfo info;
			EXPECT_EQ(vgg_finger_detect(im.image.pixels.data(), 57, 46, 5, 3, 0,
						    &imagedetect::kTrainedFingerBlockTable, 0, &info),
				  c.finger);
			EXPECT_GE(info.percentage, c.lowest);
			EXPECT_LE(info.percentage, c.highest);
		}
}

// What the detector's residual selector says of the blocks of one image,
// against the contact map under each block.
struct BlockTally {
	int finger = 0, fingerSaid = 0;  // covered blocks (contact >= 0.8), and those called finger
	int bg = 0, bgSaid = 0;          // bare blocks (contact <= 0.2) it asks about, and those called finger
};

void tallyResidual(int type, const kvfpgen::LabelledImpression &im, BlockTally &t)
{
	const int W = type == 29 ? 120 : 57, H = type == 29 ? 25 : 46;
	IDBlockInfo info;
	ASSERT_GE(vgg_finger_detect(im.image.pixels.data(), W, H, 5, 3, 0, &imagedetect::kTrainedRnFingerBlockTable, 1,
				    &info),
		  0);
	const std::vector<long> grey = detectorBlockSums(im.image.pixels, W, H);
	const std::vector<long> contact = detectorBlockSums(im.maps.contact, W, H);
	ASSERT_EQ(info.count, type == 29 ? 5 : 15);
	ASSERT_EQ(grey.size(), size_t(info.count));
	for (size_t b = 0; b < grey.size(); ++b) {
		const double share = double(contact[b]) / (255.0 * 1024.0);
		if (share >= 0.8) {
			++t.finger;
			t.fingerSaid += info.verdicts[b];
		} else if (share <= 0.2 && grey[b] >= 35 * 1024 && grey[b] <= 220 * 1024) {
			++t.bg;
			t.bgSaid += info.verdicts[b];
		}
	}
}

TEST(TrainedTables, ResidualFingerBlocksFollowTheContactMap)
{
	// Covered and bare blocks of both module sensors, under the conditions
	// that darken, lighten, cut or empty the image.
	BlockTally t;
	const struct {
		Condition condition;
		double severity;
	} cases[] = { { Condition::Clean, 0.0 }, { Condition::Wet, 0.7 },     { Condition::Dry, 0.7 },
		      { Condition::Partial, 1.0 }, { Condition::Partial, 0.7 }, { Condition::Blank, 0.5 } };
	for (int type : { 19, 29 })
		for (const auto &c : cases)
			for (const auto &im : made(type, c.condition, c.severity, 4))
				tallyResidual(type, im, t);
	// Measured: 258 of 259 covered and 0 of 53 bare blocks called finger.
	ASSERT_GE(t.finger, 100);
	ASSERT_GE(t.bg, 10);
	EXPECT_GE(t.fingerSaid, t.finger * 9 / 10) << "of " << t.finger << " covered blocks";
	EXPECT_LE(t.bgSaid, t.bg / 10) << "of " << t.bg << " bare blocks";
}

TEST(TrainedTables, VdmCoverageFollowsTheContactArea)
{
	struct Case {
		Condition condition;
		double severity;
	} cases[] = { { Condition::Blank, 0.5 }, { Condition::Clean, 0.0 }, { Condition::Partial, 0.8 } };
	for (const Case &c : cases) {
		for (const auto &im : made(29, c.condition, c.severity, 3)) {
			SCOPED_TRACE(kvfpgen::ConditionSampler::name(c.condition));
			const std::vector<uint8_t> vdm = vdmLevels(im.image.pixels);
			int32_t cov = -1;
			ASSERT_EQ(IPml_vdm_RE528(vdm.data(), 120, 25, &imagedetect::kTrainedVdmCoverageTable, &cov), 0);
			EXPECT_NEAR(cov, 100.0 * contactShare(im), 12.0);
			const int blocks = IP613_check_vdm_coverage_weights(vdm.data(), 120, 25, 10, 10,
									   &imagedetect::kTrainedVdmBlockTable);
			if (c.condition == Condition::Blank) {
				EXPECT_EQ(blocks, 0);
			} else if (c.condition == Condition::Clean) {
				EXPECT_GE(blocks, 80);
			}
		}
	}
}

// Mean grade of `n` images, as feature extraction grades type 19 images.
double meanGrade19(Condition c, double severity, int n)
{
	double s = 0;
	for (const auto &im : made(19, c, severity, n))
		s += MLfinger_detect_three_type_16(im.image.pixels.data(), 57, 46, 3, 2, &weights::kTrainedBlockQtyRE528Table,
						   nullptr);
	return s / n;
}

TEST(TrainedTables, QualityGradesOrderCleanDryWetAndBlank)
{
	const double clean = meanGrade19(Condition::Clean, 0.0, 4);
	const double dry = meanGrade19(Condition::Dry, 0.7, 4);
	const double wet = meanGrade19(Condition::Wet, 0.7, 4);
	const double blank = meanGrade19(Condition::Blank, 0.5, 4);
	EXPECT_GE(clean, 50.0);
	EXPECT_GT(clean, dry);
	EXPECT_GT(dry, wet);
	EXPECT_GT(wet, blank);
	EXPECT_LE(blank, 10.0);
}

// The central-crop grade of a type 29 image (score, and the finger share
// through *percentage).
int cropGrade(const std::vector<uint8_t> &px, int *percentage)
{
	std::vector<uint8_t> crop(108 * 21);
	for (int y = 0; y < 21; ++y)
		std::memcpy(&crop[size_t(y) * 108], &px[size_t(y + 2) * 120 + 6], 108);
	ml_blocks_result rec;
	const int score = MLfinger_detect_three_type_616_16(crop.data(), 108, 21, 7, 2,
							    &weights::kTrainedBlockQtyRE528RO616Table, &rec);
	*percentage = rec.percentage;
	return score;
}

TEST(TrainedTables, CropGradeTellsHalfContactFromFullAndWetFromDry)
{
	for (const auto &im : made(29, Condition::Clean, 0.0, 3)) {
		int pct = -1;
		EXPECT_GE(cropGrade(im.image.pixels, &pct), 35);
		EXPECT_GE(pct, 85);
	}
	for (const auto &im : made(29, Condition::Partial, 1.0, 3)) {
		int pct = -1;
		cropGrade(im.image.pixels, &pct);
		EXPECT_LE(pct, 60) << contactShare(im);
	}
	for (const auto &im : made(29, Condition::Blank, 0.5, 3)) {
		int pct = -1;
		EXPECT_EQ(cropGrade(im.image.pixels, &pct), 0);
		EXPECT_EQ(pct, 0);
	}
	const auto wet = made(29, Condition::Wet, 0.8, 3);
	const auto dry = made(29, Condition::Dry, 0.5, 3);
	for (size_t i = 0; i < wet.size(); ++i) {
		int p = 0;
		EXPECT_LT(cropGrade(wet[i].image.pixels, &p), cropGrade(dry[i].image.pixels, &p));
	}
}

} // namespace
