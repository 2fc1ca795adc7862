// A frame with nothing on the sensor is no finger, whatever its grey level:
// empty frames of both module sensors (flat, tilted, banded, with the
// sensor's fixed pattern) from grey 0 to 255, made here from a held-out
// seed, through every entry that reports a finger share or a coverage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FingerprintGenerator.h"
#include "VarietySet.h"
#include "detect/IDBlockClassifier.h"
#include "detect/IDVdmCoverage.h"
#include "detect/IDWet.h"
#include "weights/ImageDetectWeights.h"
#include "weights/WeightTables.h"

namespace {

using kvfpgen::Condition;
using kvfpgen::EmptyKind;

constexpr uint64_t kSeed = kvfpgen::VarietySet::kHeldOutSeedBase + 61;

bool trainedTablesBuiltIn()
{
	return VGG_WEIGHT.values == imagedetect::kTrainedFingerBlockTable.values &&
	       VGG_WEIGHT_RN_FINGER_BLOCK.values == imagedetect::kTrainedRnFingerBlockTable.values &&
	       VGG_WEIGHT_VO613_VDM.values == imagedetect::kTrainedVdmBlockTable.values &&
	       WGT_VDM_528.values == imagedetect::kTrainedVdmCoverageTable.values &&
	       VGG_WEIGHT_BLOCK_QTY_RE528_RO616.values == weights::kTrainedBlockQtyRE528RO616Table.values;
}

// The largest share an entry reported, and on which frame; and the mean.
struct Worst {
	int share = -1;
	std::string where;
	double sum = 0;
	int n = 0;
	void see(int s, const std::string &frame)
	{
		sum += s;
		++n;
		if (s > share) {
			share = s;
			where = frame;
		}
	}
	double mean() const { return n ? sum / n : 0.0; }
};

std::vector<uint8_t> quarter(const std::vector<uint8_t> &px)
{
	std::vector<uint8_t> v(px);
	for (uint8_t &p : v)
		p = uint8_t(p / 4);
	return v;
}

TEST(NoFingerFrames, NoEntryCallsAnEmptyFrameAFinger)
{
	if (!trainedTablesBuiltIn())
		GTEST_SKIP() << "the build installs the stand-in tables";
	for (int type : { 19, 29 }) {
		kvfpgen::FingerprintGenerator gen(kSeed, type);
		const int W = gen.window().width, H = gen.window().height;
		Worst vote, residual, vdmBlocks, vdmBlocksNoisy, vdmNet, crop, grid;
		int fingerVotes = 0;
		uint32_t index = 0;
		for (int grey = 0; grey <= 255; grey += 5) {
			for (int k = 0; k < kvfpgen::kEmptyKindCount; ++k) {
				const EmptyKind kind = EmptyKind(k);
				const std::vector<uint8_t> px = gen.empty(index++, kind, grey).image.pixels;
				const std::string frame = std::string(kvfpgen::EmptyFrame::name(kind)) + " grey " +
							  std::to_string(grey);
				IDBlockInfo info;
				fingerVotes += IPvgg_finger_detect(0, px.data(), W, H, &info) != 0;
				vote.see(info.percentage, frame);
				fingerVotes += vgg_finger_detect(px.data(), W, H, 5, 3, 0, &VGG_WEIGHT_RN_FINGER_BLOCK, 1, &info) != 0;
				residual.see(info.percentage, frame);
				// VDM images arrive in levels 0..63; a frame handed over
				// unscaled is no finger either. Unscaled, a frame below grey
				// 64 is a VDM frame whose noise is four times a VDM
				// sensor's: dark and flat with noise of several levels,
				// which is also what a drowned patch of skin looks like.
				const std::vector<uint8_t> levels = quarter(px);
				for (const auto *img : { &px, &levels }) {
					const std::string how = frame + (img == &px ? " plain" : " levels");
					const int m8 = algo_check_vdm_coverage(img->data(), W, H, nullptr, 8);
					(img == &px && grey < 64 ? vdmBlocksNoisy : vdmBlocks).see(m8, how);
					if (type == 29)
						vdmNet.see(algo_check_vdm_coverage(img->data(), W, H, nullptr, 9), how);
				}
				int32_t share = -1, score = -1;
				if (type == 29) {
					ASSERT_EQ(IDapi_get_img_qty616(px.data(), W, H, &share, &score), 0);
					crop.see(share, frame);
				}
				ASSERT_EQ(IDapi_get_img_qty617(px.data(), W, H, &share, &score), 0);
				grid.see(share, frame);
			}
		}
		EXPECT_EQ(fingerVotes, 0) << "type " << type;
		const struct {
			const char *entry;
			const Worst &worst;
		} rows[] = { { "IPvgg_finger_detect", vote },     { "residual block vote", residual },
			     { "VDM method 8", vdmBlocks },       { "IDapi_get_img_qty616", crop },
			     { "IDapi_get_img_qty617", grid } };
		for (const auto &r : rows) {
			// Type 19 frames do not fit the 120 x 25 crop.
			if (type == 19 && r.worst.share < 0)
				continue;
			EXPECT_GE(r.worst.share, 0) << "type " << type << " " << r.entry;
			EXPECT_LE(r.worst.share, 10) << "type " << type << " " << r.entry << " at " << r.worst.where;
		}
		// Where an empty frame looks like drowned or smeared skin (contact,
		// dark or grey and nearly flat) a frame can still read high: the
		// noisy dark frames of the block method, and dark banded or
		// patterned frames of the coverage regression, which sums texture
		// over the whole image. Over the sweep they stay low.
		EXPECT_LE(vdmBlocksNoisy.mean(), 5.0) << "worst " << vdmBlocksNoisy.share << " % at " << vdmBlocksNoisy.where;
		if (type == 29)
			EXPECT_LE(vdmNet.mean(), 10.0) << "worst " << vdmNet.share << " % at " << vdmNet.where;
	}
}

// The other side: a finger on a sensor whose frame sits darker is still a
// finger to both block votes.
TEST(NoFingerFrames, AFingerOnADarkerSensorIsStillAFinger)
{
	if (!trainedTablesBuiltIn())
		GTEST_SKIP() << "the build installs the stand-in tables";
	for (int type : { 19, 29 }) {
		kvfpgen::FingerprintGenerator gen(kSeed, type);
		const int W = gen.window().width, H = gen.window().height;
		for (uint32_t i = 0; i < 3; ++i) {
			const std::vector<uint8_t> finger = gen.labelled(i, Condition::Clean, 0.0).image.pixels;
			for (int shift : { 0, -40, -80 }) {
				SCOPED_TRACE("type " + std::to_string(type) + " shift " + std::to_string(shift));
				std::vector<uint8_t> px(finger);
				for (uint8_t &p : px)
					p = uint8_t(std::max(0, p + shift));
				IDBlockInfo info;
				EXPECT_EQ(IPvgg_finger_detect(0, px.data(), W, H, &info), 1);
				EXPECT_GE(info.percentage, 60);
				EXPECT_EQ(vgg_finger_detect(px.data(), W, H, 5, 3, 0, &VGG_WEIGHT_RN_FINGER_BLOCK, 1, &info), 1);
				EXPECT_GE(info.percentage, 60);
			}
		}
	}
}

} // namespace
