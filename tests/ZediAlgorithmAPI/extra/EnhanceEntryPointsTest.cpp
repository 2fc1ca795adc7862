// Image networks, the super-resolution configuration and the match
// quality against the built-in reference images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ExtraTestUtil.h"
#include "FingerprintGenerator.h"
#include "G3ExtraEntryPoints.h"
#include "G3ExtraState.h"
#include "G3ImageNetTables.h"
#include "VarietySet.h"
#include "base/G3Image.h"
#include "g3_extract.h"
#include "g3_img_normalize.h"
#include "models/DetectionModels.h"
#include "support/ConditionPair.h"

using namespace extratest;

namespace {

using cosapi::test::ConditionPair;
using cosapi::test::conditionPair;
using cosapi::test::meanAbsDiff;

// Which image-network tables the library was built with.
#ifdef KVALG_TRAINED_WET_TO_NORMAL
constexpr bool kWetTrained = true;
#else
constexpr bool kWetTrained = false;
#endif
#ifdef KVALG_TRAINED_HEAVY_TO_LIGHT
constexpr bool kHeavyTrained = true;
#else
constexpr bool kHeavyTrained = false;
#endif
#ifdef KVALG_TRAINED_SUPER_RESOLUTION
constexpr bool kSuperResolutionTrained = true;
#else
constexpr bool kSuperResolutionTrained = false;
#endif

using Enhance = Initialised;

std::vector<uint8_t> gradient(int w, int h)
{
	std::vector<uint8_t> img(size_t(w) * h);
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x)
			img[size_t(y) * w + x] = uint8_t((x * 7 + y * 13) % 256);
	return img;
}

// One impression with and without the condition, from a held-out seed
// (training never sees it) of the generator's present pair form.
std::vector<ConditionPair> heldOutPairs(int type, kvfpgen::PairKind kind, int count)
{
	kvfpgen::VarietySet set(91, type, 0, true, true, 0);
	std::vector<ConditionPair> out;
	for (int i = 0; i < count; ++i)
		out.push_back(conditionPair(set, kind, uint32_t(i)));
	return out;
}

struct ImageDeleter {
	void operator()(uint8_t **image) const { G3FreeImage(image); }
};
using Image = std::unique_ptr<uint8_t *, ImageDeleter>;

// The conversion's steps before its network: boundary extension with
// code 3, then resampling to 151 x 38.
std::vector<uint8_t> widenedAndResampled(const std::vector<uint8_t> &src, int w, int h)
{
	Image image(G3AllocByteImage(w, h));
	std::memcpy(image.get()[0], src.data(), src.size());
	Image extended(dl_predict_boundary_extend(image.get(), &w, &h, 3));
	Image resampled(resample_image(extended.get()[0], w, h, 151, 38));
	return std::vector<uint8_t>(resampled.get()[0], resampled.get()[0] + 151 * 38);
}

std::vector<uint8_t> centralCrop(const std::vector<uint8_t> &src, int w, int h, int cw, int ch)
{
	std::vector<uint8_t> out(size_t(cw) * ch);
	const int x0 = (w - cw) / 2, y0 = (h - ch) / 2;
	for (int y = 0; y < ch; ++y)
		std::memcpy(&out[size_t(y) * cw], &src[size_t(y + y0) * w + x0], size_t(cw));
	return out;
}

} // namespace

TEST_F(Enhance, ImageNetworksRunTheirSensorTables)
{
	const std::vector<uint8_t> src = gradient(40, 30);
	std::vector<uint8_t> dst(src.size(), 0);
	// Each conversion writes what its sensor's table makes of the image
	// (trained tables or the pass-through stand-in, by the build switches).
	std::vector<uint8_t> expected(src.size(), 0);
	ASSERT_EQ(g3api_wet_to_normal(src.data(), dst.data(), 40, 30), 0);
	ASSERT_EQ(IMLgenerate_WettoNormal(src.data(), expected.data(), 40, 30, g3_image_net_table(G3_WET_TO_NORMAL, 29)), 0);
	EXPECT_EQ(dst, expected);
	std::fill(dst.begin(), dst.end(), 0);
	ASSERT_EQ(g3api_heavy_to_light(src.data(), dst.data(), 40, 30), 0);
	ASSERT_EQ(IMLgenerate_WettoNormal(src.data(), expected.data(), 40, 30, g3_image_net_table(G3_HEAVY_TO_LIGHT, 29)), 0);
	EXPECT_EQ(dst, expected);
	std::fill(dst.begin(), dst.end(), 0);
	ASSERT_EQ(IMLgenerate_WettoNormal(src.data(), dst.data(), 40, 30, &g3_image_net_pass_through), 0);
	EXPECT_EQ(dst, src) << "the stand-in passes the image through";
	EXPECT_EQ(g3api_wet_to_normal(nullptr, dst.data(), 40, 30), G3_ERR_NULL_ARGUMENT);
	EXPECT_EQ(g3api_heavy_to_light(src.data(), nullptr, 40, 30), G3_ERR_NULL_ARGUMENT);

	struct Case {
		int conversion, type;
		const ml_weight_table *table;
	};
	const Case cases[] = {
		{ G3_WET_TO_NORMAL, 29, &Mar15_w2n_5028_W2N_table },  { G3_WET_TO_NORMAL, 35, &Sep14_w2n_4031_W2N_table },
		{ G3_WET_TO_NORMAL, 19, &Jun01_w2n_1995_W2N_table },  { G3_HEAVY_TO_LIGHT, 29, &Jul16_h2l_2499_H2L_table },
		{ G3_HEAVY_TO_LIGHT, 35, &Sep14_h2l_1912_H2l_table }, { G3_HEAVY_TO_LIGHT, 23, &Jul16_h2l_2499_H2L_table },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(g3_image_net_table(c.conversion, c.type), c.table) << c.conversion << " " << c.type;
		EXPECT_EQ(c.table->count, size_t(G3_IMAGE_NET_WEIGHTS));
	}
}

// Through the entry points of both module sensors: a conversion whose
// trained tables are in the build brings an image with the condition closer
// to the same impression without it (the pass-through stand-in never
// does); a conversion whose tables are off passes the image through.
TEST_F(Enhance, ConversionsBringConditionedImagesTowardsNormal)
{
	struct Case {
		const char *name;
		kvfpgen::PairKind kind;
		int (*convert)(const uint8_t *, uint8_t *, int, int);
		bool trained;
	};
	const Case cases[] = {
		{ "wet to normal", kvfpgen::PairKind::Wet, g3api_wet_to_normal, kWetTrained },
		{ "heavy to light", kvfpgen::PairKind::Heavy, g3api_heavy_to_light, kHeavyTrained },
	};
	constexpr int kPairs = 4;
	for (int type : { 19, 29 }) {
		algorithm_uninitialization(nullptr, 0);
		init(type);
		for (const Case &c : cases) {
			double before = 0.0, after = 0.0;
			for (const ConditionPair &p : heldOutPairs(type, c.kind, kPairs)) {
				std::vector<uint8_t> out(p.with.size(), 0);
				ASSERT_EQ(c.convert(p.with.data(), out.data(), p.width, p.height), 0);
				if (!c.trained) {
					EXPECT_EQ(out, p.with) << c.name << " is off: the image passes through";
					continue;
				}
				const double in = meanAbsDiff(p.with, p.without), o = meanAbsDiff(out, p.without);
				EXPECT_LT(o, in) << c.name << " on type " << type;
				before += in;
				after += o;
			}
			if (c.trained) {
				EXPECT_LT(after, 0.85 * before) << c.name << " on type " << type << ": error " << before / kPairs
								 << " before, " << after / kPairs << " after";
			}
		}
	}
}

TEST_F(Enhance, WetModeFlag)
{
	g3api_wet_to_normal_init();
	EXPECT_EQ(g_opt->opt_wet_to_normal_active, 1);
	g3api_wet_to_normal_uninit();
	EXPECT_EQ(g_opt->opt_wet_to_normal_active, 0);
}

TEST_F(Enhance, SuperResolutionConfigurationSavesAndRestores)
{
	const int scale = g_opt->opt_resample_scale, code = g_opt->opt_boundary_code;
	_extract_info info{};
	info.width = 120;
	info.height = 25;
	ASSERT_EQ(g3api_super_resolution_init(&info), 0);
	EXPECT_EQ(info.width, 151);
	EXPECT_EQ(info.height, 38);
	EXPECT_EQ(info.reserved_width, 120);
	EXPECT_EQ(g_opt->opt_resample_scale, 1330);
	EXPECT_EQ(g_opt->opt_boundary_code, 0);
	ASSERT_EQ(g3api_super_resolution_uninit(&info), 0);
	EXPECT_EQ(info.width, 120);
	EXPECT_EQ(info.height, 25);
	EXPECT_EQ(g_opt->opt_resample_scale, scale);
	EXPECT_EQ(g_opt->opt_boundary_code, code);
	// A second init saves the values already changed.
	g3api_super_resolution_init(&info);
	g3api_super_resolution_init(&info);
	g3api_super_resolution_uninit(&info);
	EXPECT_EQ(info.width, 151);
	EXPECT_EQ(g_opt->opt_resample_scale, 1330);
	EXPECT_EQ(g_opt->opt_boundary_code, 0);
	std::vector<uint8_t> dst(151 * 38);
	EXPECT_EQ(g3api_super_resolution(dst.data(), dst.data(), &info), G3_ERR_NOT_AVAILABLE) << "type 29";
	EXPECT_EQ(g3api_super_resolution(nullptr, dst.data(), &info), G3_ERR_NULL_ARGUMENT);
}

TEST_F(Enhance, SuperResolutionOnItsSensor)
{
	algorithm_uninitialization(nullptr, 0);
	init(23);
	_extract_info info{};
	info.width = 108;
	info.height = 20;
	ASSERT_EQ(g3api_super_resolution_init(&info), 0);
	const std::vector<uint8_t> src = gradient(108, 20);
	std::vector<uint8_t> dst(151 * 38, 0);
	ASSERT_EQ(g3api_super_resolution(src.data(), dst.data(), &info), 0);
	EXPECT_NE(*std::max_element(dst.begin(), dst.end()), 0);
	// The network of its table over the image widened with code 3 and
	// resampled to 151 x 38.
	std::vector<uint8_t> expected(151 * 38, 0);
	ASSERT_EQ(IMLgenerate_SuperResolution(widenedAndResampled(src, 108, 20).data(), expected.data(), 151, 38,
					      &Mar22_srz_e200_SRZ_table),
		  0);
	EXPECT_EQ(dst, expected);
	g3api_super_resolution_uninit(&info);
}

// A half-resolution impression through the whole conversion, against the
// full-resolution one through the same widening and resampling: with the
// trained table in the build the network brings it closer than widening and
// resampling alone (what the stand-in returns); without it the result is
// exactly that.
TEST_F(Enhance, SuperResolutionRestoresDetailOnItsSensor)
{
	algorithm_uninitialization(nullptr, 0);
	init(23);
	constexpr int kW = 108, kH = 20, kPairs = 4;
	_extract_info info{};
	info.width = kW;
	info.height = kH;
	ASSERT_EQ(g3api_super_resolution_init(&info), 0);
	double before = 0.0, after = 0.0;
	// The generator has no type-23 window: the central part of type 29's.
	for (const ConditionPair &p : heldOutPairs(29, kvfpgen::PairKind::Resolution, kPairs)) {
		const std::vector<uint8_t> low = centralCrop(p.with, p.width, p.height, kW, kH);
		const std::vector<uint8_t> full = centralCrop(p.without, p.width, p.height, kW, kH);
		std::vector<uint8_t> out(151 * 38, 0);
		ASSERT_EQ(g3api_super_resolution(low.data(), out.data(), &info), 0);
		const std::vector<uint8_t> target = widenedAndResampled(full, kW, kH);
		const std::vector<uint8_t> plain = widenedAndResampled(low, kW, kH);
		if (!kSuperResolutionTrained) {
			EXPECT_EQ(out, plain);
			continue;
		}
		const double in = meanAbsDiff(plain, target), o = meanAbsDiff(out, target);
		EXPECT_LT(o, in);
		before += in;
		after += o;
	}
	if (kSuperResolutionTrained) {
		EXPECT_LT(after, 0.85 * before) << "error " << before / kPairs << " before, " << after / kPairs << " after";
	}
	g3api_super_resolution_uninit(&info);
}

TEST_F(Enhance, MatchQualityShiftIsProbeMinusReference)
{
	// Reference image 0 moved 6 columns to the right (the left edge column
	// repeated): the probe sits 6 raw pixels right of the reference.
	const uint8_t *ref = mlq_reference_image(0);
	ASSERT_NE(ref, nullptr);
	std::vector<uint8_t> probe(size_t(G3_MLQ_WIDTH) * G3_MLQ_HEIGHT);
	for (int y = 0; y < G3_MLQ_HEIGHT; ++y)
		for (int x = 0; x < G3_MLQ_WIDTH; ++x)
			probe[size_t(y) * G3_MLQ_WIDTH + x] = ref[y * G3_MLQ_WIDTH + std::max(0, x - 6)];
	mlq_result *r = g3api_mlq_init();
	ASSERT_NE(r, nullptr);
	ASSERT_EQ(g3api_match_mlq(r, probe.data(), G3_MLQ_WIDTH, G3_MLQ_HEIGHT), 0);
	EXPECT_GT(r->scores[0], g_opt->opt_match_threshold);
	EXPECT_NEAR(r->shift_x[0], 6 * g_opt->opt_resample_scale / 1024, 2);
	EXPECT_NEAR(r->shift_y[0], 0, 2);
	EXPECT_EQ(g3api_mlq_uninit(r), 0);
}

TEST_F(Enhance, MatchQualityExtractsReferencesInBatches)
{
	kvfpgen::FingerprintGenerator gen(77, 29);
	const kvfpgen::Impression imp = gen.impression(1, 0, 6.0, 5.0);
	std::vector<uint8_t> probe(size_t(G3_MLQ_WIDTH) * G3_MLQ_HEIGHT);
	const int x0 = (imp.width - G3_MLQ_WIDTH) / 2, y0 = (imp.height - G3_MLQ_HEIGHT) / 2;
	for (int y = 0; y < G3_MLQ_HEIGHT; ++y)
		std::memcpy(&probe[size_t(y) * G3_MLQ_WIDTH], &imp.pixels[size_t(y0 + y) * imp.width + x0], G3_MLQ_WIDTH);

	mlq_result *r = g3api_mlq_init();
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(r->ref_count, 0);
	for (int j = 0; j < G3_MLQ_REFERENCES; ++j)
		ASSERT_EQ(r->scores[j], -1);
	ASSERT_EQ(g3api_match_mlq(r, probe.data(), G3_MLQ_WIDTH, G3_MLQ_HEIGHT), 0);
	EXPECT_EQ(r->ref_count, 5);
	for (int j = 0; j < 5; ++j)
		EXPECT_GE(r->scores[j], 0) << j;
	for (int j = 5; j < G3_MLQ_REFERENCES; ++j)
		EXPECT_EQ(r->scores[j], -1) << j;
	for (int call = 2; call <= 5; ++call)
		ASSERT_EQ(g3api_match_mlq(r, probe.data(), G3_MLQ_WIDTH, G3_MLQ_HEIGHT), 0);
	EXPECT_EQ(r->ref_count, 25);
	ASSERT_EQ(g3api_match_mlq(r, probe.data(), G3_MLQ_WIDTH, G3_MLQ_HEIGHT), 0);
	EXPECT_EQ(r->ref_count, 29);
	for (int j = 0; j < G3_MLQ_REFERENCES; ++j)
		EXPECT_GE(r->scores[j], 0) << j;
	EXPECT_EQ(g3api_match_mlq(r, probe.data(), 120, 25), G3_ERR_LENGTH);
	EXPECT_EQ(g3api_match_mlq(nullptr, probe.data(), G3_MLQ_WIDTH, G3_MLQ_HEIGHT), G3_ERR_NULL_ARGUMENT);
	EXPECT_EQ(g3api_mlq_uninit(r), 0);
	EXPECT_EQ(g_qfeat, nullptr);
	EXPECT_EQ(g3api_mlq_uninit(nullptr), G3_ERR_NULL_ARGUMENT);

	// Every reference image is usable on its own.
	ASSERT_EQ(mlq_rundb_init(), 0);
	for (int j = 0; j < G3_MLQ_REFERENCES; ++j)
		EXPECT_GT(g_qfeat[j]->keypoint_count, 10) << j;
	mlq_rundb_uninit();
	EXPECT_EQ(g_qfeat, nullptr);
}
