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
#include "ImageTestSupport.h"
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

// The largest share an entry reported, on which frame, over how many.
struct Worst {
	int share = -1;
	std::string where;
	int n = 0;
	void see(int s, const std::string &frame)
	{
		++n;
		if (s > share) {
			share = s;
			where = frame;
		}
	}
};

TEST(NoFingerFrames, NoEntryCallsAnEmptyFrameAFinger)
{
	if (!trainedTablesBuiltIn())
		GTEST_SKIP() << "the build installs the stand-in tables";
	for (int type : { 19, 29 }) {
		kvfpgen::FingerprintGenerator gen(kSeed, type);
		const int W = gen.window().width, H = gen.window().height;
		Worst vote, residual, crop, grid;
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
		} rows[] = { { "IPvgg_finger_detect", vote },
			     { "residual block vote", residual },
			     { "IDapi_get_img_qty616", crop },
			     { "IDapi_get_img_qty617", grid } };
		for (const auto &r : rows) {
			// Type 19 frames do not fit the 120 x 25 crop.
			if (type == 19 && r.worst.share < 0)
				continue;
			EXPECT_GE(r.worst.share, 0) << "type " << type << " " << r.entry;
			EXPECT_LE(r.worst.share, 10) << "type " << type << " " << r.entry << " at " << r.worst.where;
		}
	}
}

// The VDM coverage methods on every level they can be handed: VDM frames in
// levels 0..63 (an empty frame's grey / 4, each level from four grey levels
// of every kind) and plain frames of grey 0..255, as the frames came. The
// frames carry the read-out noise, banding and fixed pattern of the
// sensor's finger images; the worst frame counts, not the mean.
TEST(NoFingerFrames, NoVdmMethodReadsAnEmptyFrameAsCovered)
{
	if (!trainedTablesBuiltIn())
		GTEST_SKIP() << "the build installs the stand-in tables";
	const struct {
		int type, method;
		bool plain;
	} rows[] = {
		{ 19, 8, false }, { 19, 8, true }, { 29, 8, false }, { 29, 8, true }, { 29, 9, false }, { 29, 9, true },
	};
	for (const auto &b : rows) {
		kvfpgen::FingerprintGenerator gen(kSeed + 1, b.type);
		const int W = gen.window().width, H = gen.window().height;
		Worst worst;
		uint32_t index = 0;
		for (int grey = 0; grey <= 255; ++grey) {
			for (int k = 0; k < kvfpgen::kEmptyKindCount; ++k) {
				const EmptyKind kind = EmptyKind(k);
				const std::vector<uint8_t> px = gen.empty(index++, kind, grey).image.pixels;
				const std::vector<uint8_t> img = b.plain ? px : idtest::vdmLevels(px);
				const int c = algo_check_vdm_coverage(img.data(), W, H, nullptr, b.method);
				worst.see(c, std::string(kvfpgen::EmptyFrame::name(kind)) + " frame " + std::to_string(index - 1) +
						     (b.plain ? " grey " + std::to_string(grey) : " level " + std::to_string(grey / 4)));
			}
		}
		const std::string what = "type " + std::to_string(b.type) + " method " + std::to_string(b.method) +
					 (b.plain ? " plain grey" : " VDM levels");
		EXPECT_EQ(worst.n, 1024) << what;
		EXPECT_GE(worst.share, 0) << what;
		EXPECT_LE(worst.share, 10) << what << ": " << worst.share << " % at " << worst.where;
	}
	// Method 9 serves 120 x 25 images only.
	kvfpgen::FingerprintGenerator gen19(kSeed + 1, 19);
	const std::vector<uint8_t> px = gen19.empty(0, EmptyKind::Flat, 100).image.pixels;
	EXPECT_EQ(algo_check_vdm_coverage(px.data(), gen19.window().width, gen19.window().height, nullptr, 9), -1);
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
