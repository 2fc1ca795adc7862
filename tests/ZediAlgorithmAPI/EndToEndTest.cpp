/* The whole road through the interface on generated fingers: a finger is
 * enrolled from a series of impressions, held-out impressions of it verify
 * and impressions of other fingers do not; plus the properties any sound
 * matcher keeps (self-match far above the threshold, repacking changes
 * nothing, learning never lowers the learned probe's score, flat and empty
 * frames are refused, probes with little common area still match). */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AlgoTestKeys.h"
#include "FingerprintGenerator.h"
#include "G3AlgoState.h"
#include "G3TemplateCipher.h"
#include "VarietySet.h"
#include "ZediAlgorithmAPI.h"
#include "ZediG3AlgorithmAPI.h"
#include "g3_base.h"
#include "weights/WeightTables.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t kSeed = 0x5eed13;
constexpr int kFeatureCapacity = 40960;
constexpr int kTemplateCapacity = 0x46000;
constexpr int kThreshold = 1000; /* policy word 0 of fresh decision data */

struct SensorCase {
	int type;
	int samples; /* what the module asks for */
};

struct Verdict {
	int decision = 0;
	int score = 0;
	int updated = 0;
	Bytes learned;
};

class EndToEnd : public ::testing::TestWithParam<SensorCase>
{
protected:
	EndToEnd() : gen(kSeed, GetParam().type) {}

	void SetUp() override
	{
		const g3_algorithm_keys k = algotest::testKeys();
		g3_algorithm_keys_set(&k);
		const uint8_t none[64] = {};
		ASSERT_EQ(algorithm_initialization_by_sensor(none, 64, GetParam().type, 0), 0);
		ASSERT_EQ(g3api_load_table(G3_TABLE_MATCH_PREDICT, &WGT_IMAGE_MATCH_PREDICT), 0);
	}
	void TearDown() override
	{
		uint8_t blob[64];
		algorithm_uninitialization(blob, sizeof(blob));
		g3_algorithm_keys_set(nullptr);
	}

	/* Enrols the given impressions as the module does (samples wanted,
	 * redundant images counted); the packed template, empty on failure. */
	Bytes enrol(const std::vector<kvfpgen::Impression> &images, int samples)
	{
		g3_enroll_context *ctx = enroll_init();
		EXPECT_NE(ctx, nullptr);
		if (!ctx)
			return {};
		EXPECT_EQ(set_enroll_context(ctx, 1215, samples), 0);
		EXPECT_EQ(set_enroll_context(ctx, 1229, 1), 0);
		int rc = 0, last = 0;
		for (const kvfpgen::Impression &im : images) {
			int percentage = -1, ox = 0, oy = 0, qs = 0, dir = 0, add = 0;
			rc = enroll_ex(im.pixels.data(), im.width, im.height, ctx, &percentage, 0, 0, &ox, &oy, &qs, &dir,
				       &add);
			EXPECT_TRUE(rc == 1 || rc == 2 || rc == 4) << rc;
			EXPECT_GE(percentage, last);
			last = percentage;
			if (rc == 2)
				break;
		}
		EXPECT_EQ(rc, 2);
		EXPECT_EQ(last, 100);
		Bytes out;
		int length = 0;
		if (const uint8_t *t = get_enroll_template(ctx, &length))
			out.assign(t, t + length);
		EXPECT_EQ(enroll_uninit(ctx), 0);
		return out;
	}

	std::vector<kvfpgen::Impression> impressions(uint32_t finger, uint32_t first, uint32_t count)
	{
		std::vector<kvfpgen::Impression> out;
		for (uint32_t i = first; i < first + count; ++i)
			out.push_back(gen.impression(finger, i));
		return out;
	}

	/* The encrypted probe of an image, or the extraction's failure code. */
	int extract(const kvfpgen::Impression &im, Bytes *probe)
	{
		Bytes pixels = im.pixels;
		probe->assign(kFeatureCapacity, 0);
		_extract_info x{};
		x.image = pixels.data();
		x.feature = probe->data();
		x.width = x.reserved_width = im.width;
		x.height = x.reserved_height = im.height;
		x.feature_capacity = kFeatureCapacity;
		const int rc = extract_feature(&x);
		probe->resize(size_t(x.feature_length));
		return rc;
	}

	Verdict verifyProbe(Bytes &templ, Bytes &probe, int learning = 0)
	{
		Verdict out;
		uint8_t *templates[1] = { templ.data() };
		int32_t lengths[1] = { int32_t(templ.size()) };
		_verify_init_ init{ templates, lengths, 1 };
		EXPECT_EQ(verify_init(&init), 0);
		Bytes updated(kTemplateCapacity);
		_verify_info_ v{};
		v.probe = probe.data();
		v.probe_size = int32_t(probe.size());
		v.updated_template = updated.data();
		v.matched_finger = -1;
		v.finger_index = -1;
		v.learning_allowed = learning;
		v.queue_finger = -1;
		out.decision = verify(&v);
		out.score = v.score;
		out.updated = v.template_updated;
		if (v.template_updated)
			out.learned.assign(updated.begin(), updated.begin() + v.updated_length);
		EXPECT_EQ(verify_uninit(), 0);
		return out;
	}

	Verdict verifyImage(Bytes &templ, const kvfpgen::Impression &im)
	{
		Bytes probe;
		EXPECT_EQ(extract(im, &probe), 0);
		return verifyProbe(templ, probe);
	}

	kvfpgen::FingerprintGenerator gen;
};

TEST_P(EndToEnd, EnrolledFingerVerifiesAndOthersDoNot)
{
	const int samples = GetParam().samples;
	Bytes templ = enrol(impressions(0, 0, uint32_t(samples)), samples);
	ASSERT_FALSE(templ.empty());
	for (uint32_t i = 40; i < 46; ++i) {
		const Verdict v = verifyImage(templ, gen.impression(0, i));
		EXPECT_EQ(v.decision, 0) << "held-out impression " << i << " scored " << v.score;
		EXPECT_GE(v.score, kThreshold);
	}
	for (uint32_t f = 1; f < 7; ++f) {
		const Verdict v = verifyImage(templ, gen.impression(f, 0));
		EXPECT_EQ(v.decision, 104) << "finger " << f << " scored " << v.score;
		EXPECT_LT(v.score, kThreshold);
	}
}

/* A small shift or turn of an enrolled impression still matches. */
TEST_P(EndToEnd, SmallShiftOrTurnStillMatches)
{
	const int samples = GetParam().samples;
	Bytes templ = enrol(impressions(2, 0, uint32_t(samples)), samples);
	ASSERT_FALSE(templ.empty());
	struct Move {
		double dx, dy, turn;
	};
	for (const Move &m : { Move{ 3, 0, 0 }, Move{ 0, -3, 0 }, Move{ 0, 0, 6 }, Move{ 2, 2, -5 } }) {
		kvfpgen::ImpressionParams p;
		p.shiftX = m.dx;
		p.shiftY = m.dy;
		p.rotationDeg = m.turn;
		p.seed = 77;
		const Verdict v = verifyImage(templ, gen.impression(2, p));
		EXPECT_EQ(v.decision, 0) << m.dx << " " << m.dy << " " << m.turn << " scored " << v.score;
	}
}

/* One image enrolled alone and verified against itself scores far above the
 * threshold; a repacked template scores the same. */
TEST_P(EndToEnd, SelfMatchAndRepack)
{
	const kvfpgen::Impression im = gen.impression(4, 0);
	Bytes single = enrol({ im }, 1);
	ASSERT_FALSE(single.empty());
	Bytes probe;
	ASSERT_EQ(extract(im, &probe), 0);
	const Verdict self = verifyProbe(single, probe);
	EXPECT_EQ(self.decision, 0);
	EXPECT_GE(self.score, 2 * kThreshold);

	const int samples = GetParam().samples;
	Bytes templ = enrol(impressions(4, 0, uint32_t(samples)), samples);
	ASSERT_FALSE(templ.empty());
	Bytes held;
	ASSERT_EQ(extract(gen.impression(4, 50), &held), 0);
	const Verdict before = verifyProbe(templ, held);

	g3_enroll_feature *unpacked = nullptr;
	uint8_t counter = 0;
	ASSERT_EQ(g3_unpack_enroll_template(&unpacked, templ.data(), int(templ.size()), &counter), 0);
	uint8_t *repacked = nullptr;
	int length = 0;
	ASSERT_EQ(g3_pack_enroll_template(unpacked, &repacked, &length, &counter), 0);
	g3_free_enroll_feature(unpacked);
	Bytes again(repacked, repacked + length);
	KSFree(repacked);
	EXPECT_EQ(verifyProbe(again, held).score, before.score);
}

/* Learning from a probe never lowers that probe's score. */
TEST_P(EndToEnd, LearningNeverLowersTheLearnedProbesScore)
{
	const int samples = GetParam().samples;
	Bytes templ = enrol(impressions(4, 0, uint32_t(samples)), samples);
	ASSERT_FALSE(templ.empty());
	Bytes held;
	ASSERT_EQ(extract(gen.impression(4, 50), &held), 0);
	const Verdict before = verifyProbe(templ, held);
	Verdict learning = verifyProbe(templ, held, 1);
	EXPECT_EQ(learning.decision, before.decision);
	EXPECT_EQ(learning.score, before.score);
	ASSERT_EQ(learning.updated, 1);
	const Verdict after = verifyProbe(learning.learned, held);
	EXPECT_GE(after.score, before.score);
}

TEST_P(EndToEnd, FlatAndEmptyFramesAreRefused)
{
	const kvfpgen::Impression like = gen.impression(0, 0);
	Bytes probe;
	for (uint8_t grey : { uint8_t(0), uint8_t(200), uint8_t(255) }) {
		kvfpgen::Impression flat = like;
		flat.pixels.assign(flat.pixels.size(), grey);
		EXPECT_EQ(extract(flat, &probe), -1019) << int(grey);
		EXPECT_TRUE(probe.empty());
	}
	g3_enroll_context *ctx = enroll_init();
	ASSERT_NE(ctx, nullptr);
	for (uint32_t i = 0; i < 3; ++i) {
		const kvfpgen::Impression blank = gen.blank(i);
		int percentage = -1, result = 0;
		const int rc = g3api_enroll(blank.pixels.data(), blank.width, blank.height, ctx, &percentage, &result);
		EXPECT_TRUE(rc == -1 || rc == -1019) << "empty frame " << i << ": " << rc;
		EXPECT_EQ(percentage, rc == -1 ? 0 : -1);
	}
	EXPECT_EQ(enroll_uninit(ctx), 0);
}

/* Probes that leave a small part of the enrolled area on the window (and
 * lift one side) still match their finger and no other. The cases come from
 * a training variety set (enrolment impressions nominal, probes shifted to
 * keep 15..45 % of the window over the centred one). Each scores about one
 * and a half times the threshold; a detector that drops keypoints a few
 * pixels further from the edge than it should loses them all. */
TEST_P(EndToEnd, SmallOverlapProbesMatchTheirFingerOnly)
{
	struct Case {
		int type, samples;
		uint32_t finger, probe;
	};
	const Case table[] = {
		{ 29, 20, 0, 0 }, { 29, 20, 7, 0 },
		{ 19, 16, 2, 3 }, { 19, 16, 1, 3 },
		{ 19, 20, 1, 0 }, { 19, 20, 2, 1 },
	};
	kvfpgen::FactorMask overlap = 0;
	bool mixed = false;
	ASSERT_TRUE(kvfpgen::VariationFactors::condition("overlap", &overlap, &mixed));
	const int samples = GetParam().samples;
	const uint32_t nominal = uint32_t(samples) + 4; /* what the benchmark offers */
	kvfpgen::VarietySet set(7, GetParam().type, overlap, mixed, false, nominal);
	std::vector<std::pair<Bytes, Bytes>> enrolled; /* template, probe */
	for (const Case &c : table) {
		if (c.type != GetParam().type || c.samples != samples)
			continue;
		std::vector<kvfpgen::Impression> images;
		for (uint32_t i = 0; i < nominal; ++i)
			images.push_back(set.impression(c.finger, i));
		Bytes templ = enrol(images, samples);
		ASSERT_FALSE(templ.empty()) << "finger " << c.finger;
		Bytes probe;
		ASSERT_EQ(extract(set.impression(c.finger, nominal + c.probe), &probe), 0);
		const Verdict v = verifyProbe(templ, probe);
		EXPECT_EQ(v.decision, 0) << "finger " << c.finger << " probe " << c.probe << " scored " << v.score;
		enrolled.emplace_back(std::move(templ), std::move(probe));
	}
	ASSERT_EQ(enrolled.size(), 2u);
	for (size_t i = 0; i < 2; ++i) {
		const Verdict v = verifyProbe(enrolled[i].first, enrolled[1 - i].second);
		EXPECT_EQ(v.decision, 104) << "case " << i << " scored " << v.score;
	}
}

/* Type 19 is enrolled both from the 16 samples its module asks for and from
 * 20, like type 29. */
INSTANTIATE_TEST_SUITE_P(Sensors, EndToEnd,
			 ::testing::Values(SensorCase{ 29, 20 }, SensorCase{ 19, 16 }, SensorCase{ 19, 20 }),
			 [](const ::testing::TestParamInfo<SensorCase> &info) {
				 return "type" + std::to_string(info.param.type) + "_" +
					std::to_string(info.param.samples) + "samples";
			 });

} // namespace
