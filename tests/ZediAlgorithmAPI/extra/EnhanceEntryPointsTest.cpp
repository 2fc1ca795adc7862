// Image networks, the super-resolution configuration and the match
// quality against the built-in reference images.
#include <gtest/gtest.h>

#include "ExtraTestUtil.h"
#include "FingerprintGenerator.h"
#include "G3ExtraEntryPoints.h"
#include "G3ExtraState.h"
#include "G3ImageNetTables.h"
#include "models/DetectionModels.h"

using namespace extratest;

namespace {

using Enhance = Initialised;

std::vector<uint8_t> gradient(int w, int h)
{
	std::vector<uint8_t> img(size_t(w) * h);
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x)
			img[size_t(y) * w + x] = uint8_t((x * 7 + y * 13) % 256);
	return img;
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
	g3api_super_resolution_uninit(&info);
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
