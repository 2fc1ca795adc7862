// Entry points over generated impressions: the two-image match, the
// learning entry points, quick matching of one finger's impressions.
#include <gtest/gtest.h>

#include <algorithm>

#include "ExtraTestUtil.h"
#include "FingerprintGenerator.h"
#include "G3EnrollDb.h"
#include "G3ExtraEntryPoints.h"
#include "G3ExtraState.h"
#include "G3EnrollContext.h"
#include "G3PixelExtract.h"
#include "g3_enroll_env.h"
#include "g3_match.h"
#include "g3_quick.h"

using namespace extratest;

namespace {

// Points a call's record at a packed probe.
void setProbe(_verify_info_ &info, Bytes &probe)
{
	// info only points into probe, so the bytes must outlive every call made with info.
	info.probe = probe.data();
	info.probe_size = int32_t(probe.size());
}

// A deferred-learning call on a probe, allowed and scored 5000, writing the
// updated template into updated.
_verify_info_ learningCall(Bytes &probe, Bytes &updated)
{
	_verify_info_ info{};
	// A zeroed record (learning_allowed 0) is refused with -1028; 2 gets past that check.
	info.learning_allowed = 2;
	setProbe(info, probe);
	info.updated_template = updated.data();
	// 5000 lies above the learning limit that these tests leave in policy word 4, so a matching
	// probe leads to learning.
	info.score = 5000;
	return info;
}

// Runs on sensor type 29, which Initialised::SetUp sets up; impressions come from a generator with
// a fixed seed, so every run sees the same images.
class Generated : public Initialised {
protected:
	Feature extract(const kvfpgen::Impression &imp)
	{
		g3_feature *f = nullptr;
		// Extraction reads g_opt, so options that a test changes also change the features it
		// extracts.
		EXPECT_EQ(g3_extract_pixels(imp.pixels.data(), imp.width, imp.height, &f, g_opt), 0);
		return Feature(f);
	}
	// A wrapped template of impressions first..first+n-1 of a finger, one
	// sub-feature each.
	Bytes enrolled(uint32_t finger, uint32_t first, uint32_t n, uint8_t easy = 2)
	{
		Enroll e(g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES));
		for (uint32_t i = first; i < first + n; ++i) {
			Feature f = extract(impression(finger, i));
			g3_enroll_feature *raw = e.get();
			EXPECT_EQ(g3_append_feature(&raw, f.get()), 0);
		}
		uint8_t *out = nullptr;
		int length = 0;
		// easy is stored in the template as its easy-mode count, and unpack reads it back through
		// counter.
		EXPECT_EQ(g3_pack_enroll_template(e.get(), &out, &length, &easy), 0);
		Bytes b(out, out + length);
		KSFree(out);
		return b;
	}
	// counter is optional; when given, it receives the stored easy-mode count.
	Enroll unpack(const Bytes &b, uint8_t *counter = nullptr)
	{
		g3_enroll_feature *raw = nullptr;
		uint8_t c = 0;
		EXPECT_EQ(g3_unpack_enroll_template(&raw, b.data(), int(b.size()), &c), 0);
		if (counter)
			*counter = c;
		return Enroll(raw);
	}
	// Scores an impression against every sub-feature of the template; -1 is left only if the match
	// never writes a score.
	int templateScore(const Bytes &b, const kvfpgen::Impression &imp)
	{
		Enroll e = unpack(b);
		Feature f = extract(imp);
		g3_match_detail_list *list = g3_alloc_match_detail_list(e->feature_count);
		int score = -1;
		EXPECT_EQ(g3_match_enroll(e.get(), f.get(), list, g_opt, &score), 0);
		g3_free_match_detail_list(list);
		return score;
	}
	// Concatenates n frames of w() x h() back to back, the layout the multi-image entry points
	// read along with a frame count.
	std::vector<uint8_t> images(uint32_t finger, uint32_t first, uint32_t n)
	{
		std::vector<uint8_t> all;
		for (uint32_t i = first; i < first + n; ++i) {
			const kvfpgen::Impression imp = impression(finger, i);
			all.insert(all.end(), imp.pixels.begin(), imp.pixels.end());
		}
		return all;
	}
	int w() const { return gen.window().width; }
	int h() const { return gen.window().height; }

	kvfpgen::FingerprintGenerator gen{ 20261212, 29 };
	kvfpgen::Impression impression(uint32_t finger, uint32_t index, double spread = 10.0)
	{
		// The second generator argument is fixed at 8.0; only the spread varies, with 10.0 as the
		// default.
		return gen.impression(finger, index, spread, 8.0);
	}
};

} // namespace

TEST_F(Generated, TwoImageMatchSeparatesFingers)
{
	// a and b are two impressions of finger 1, and c is an impression of finger 2.
	const kvfpgen::Impression a = impression(1, 0), b = impression(1, 1), c = impression(2, 0);
	int same = -1, self = -1, other = -1, sx = 0, sy = 0, rot = 0;
	// The self-match must come out above the threshold with zero shift and rotation.
	ASSERT_EQ(g3api_algo_match_two_image(a.pixels.data(), a.width, a.height, a.pixels.data(), a.width, a.height,
					     &self, &sx, &sy, &rot),
		  0);
	// The shift and rotation outputs may be null.
	ASSERT_EQ(g3api_algo_match_two_image(a.pixels.data(), a.width, a.height, b.pixels.data(), b.width, b.height,
					     &same, nullptr, nullptr, nullptr),
		  0);
	ASSERT_EQ(g3api_algo_match_two_image(a.pixels.data(), a.width, a.height, c.pixels.data(), c.width, c.height,
					     &other, nullptr, nullptr, nullptr),
		  0);
	EXPECT_GT(self, g_opt->opt_match_threshold);
	EXPECT_GT(same, g_opt->opt_match_threshold);
	EXPECT_LT(other, g_opt->opt_match_threshold);
	EXPECT_EQ(sx, 0);
	EXPECT_EQ(sy, 0);
	EXPECT_EQ(rot, 0);
	EXPECT_GT(self, other);
	const std::vector<uint8_t> flat(size_t(a.width) * a.height, 128);
	// A flat image yields nothing to match: -1 when it is the first image and -2 when it is the
	// second.
	EXPECT_EQ(g3api_algo_match_two_image(flat.data(), a.width, a.height, a.pixels.data(), a.width, a.height,
					     &self, nullptr, nullptr, nullptr),
		  -1);
	EXPECT_EQ(g3api_algo_match_two_image(a.pixels.data(), a.width, a.height, flat.data(), a.width, a.height,
					     &self, nullptr, nullptr, nullptr),
		  -2);
}

TEST_F(Generated, TwoImageMatchShiftIsProbeMinusReference)
{
	// Image 2 is image 1 moved 8 columns to the right (the left edge column
	// repeated): the probe (image 2) sits 8 raw pixels right of the
	// reference, 8 x scale / 1024 in feature pixels.
	const kvfpgen::Impression a = impression(1, 0);
	// Column x takes column max(0, x - 8), so columns 0..8 all repeat column 0.
	std::vector<uint8_t> moved(a.pixels.size());
	for (int y = 0; y < a.height; ++y)
		for (int x = 0; x < a.width; ++x)
			moved[size_t(y) * a.width + x] = a.pixels[size_t(y) * a.width + std::max(0, x - 8)];
	int score = -1, sx = 0, sy = 0, rot = -1;
	ASSERT_EQ(g3api_algo_match_two_image(a.pixels.data(), a.width, a.height, moved.data(), a.width, a.height, &score,
					     &sx, &sy, &rot),
		  0);
	EXPECT_GT(score, g_opt->opt_match_threshold);
	// The shift is in feature pixels; with a scale of 1330, for example, 8 * 1330 / 1024 = 10 in
	// integer division.
	EXPECT_NEAR(sx, 8 * g_opt->opt_resample_scale / 1024, 2);
	EXPECT_NEAR(sy, 0, 2);
}

TEST_F(Generated, TryMatchLearningRepacksAndNeverLowersTheLearnedScore)
{
	Bytes templ = enrolled(3, 0, 3, 6);
	// Padding to the maximum size gives the entry point room to write a longer template in place;
	// length carries the bytes in use.
	templ.resize(G3_MAX_TEMPLATE_BYTES);
	// Re-enrolling gives the same length because extraction and the generator are deterministic.
	int length = int(enrolled(3, 0, 3, 6).size());
	const Bytes before(templ.begin(), templ.begin() + length);
	// Nothing extracts from blank frames: the template is repacked unchanged.
	const std::vector<uint8_t> blank(size_t(w()) * h() * 2, 235);
	// Two blank frames (value 235) yield no feature, so the template is only repacked; the
	// sub-feature count and easy-mode count 6 survive.
	ASSERT_EQ(g3api_try_match_learning(blank.data(), w(), h(), 2, templ.data(), int(templ.size()), &length), 0);
	uint8_t counter = 0;
	EXPECT_EQ(unpack(Bytes(templ.begin(), templ.begin() + length), &counter)->feature_count, 3);
	EXPECT_EQ(counter, 6);

	const kvfpgen::Impression probe = impression(3, 5);
	// The score is measured on the copy taken before the call, so the comparison is with the
	// template as it was.
	const int scoreBefore = templateScore(before, probe);
	ASSERT_EQ(g3api_try_match_learning(probe.pixels.data(), w(), h(), 1, templ.data(), int(templ.size()), &length),
		  0);
	const Bytes after(templ.begin(), templ.begin() + length);
	EXPECT_GE(templateScore(after, probe), scoreBefore);
	// The call changes the decision mode while it runs and must restore the value captured in
	// SetUp.
	EXPECT_EQ(g_opt->opt_decision_mode, Initialised::decisionMode()) << "restored";
	EXPECT_EQ(g3api_try_match_learning(nullptr, w(), h(), 1, templ.data(), int(templ.size()), &length),
		  G3_ERR_NULL_ARGUMENT);
	// A buffer too small for the result is left alone.
	Bytes small = after;
	int smallLength = int(small.size());
	// A capacity of 10 bytes is refused with G3_ERR_LENGTH, and the buffer is left as it was.
	EXPECT_EQ(g3api_try_match_learning(blank.data(), w(), h(), 1, small.data(), 10, &smallLength), G3_ERR_LENGTH);
	EXPECT_EQ(small, after);
}

TEST_F(Generated, AppendingImagesGrowsTheTemplateOrRefusesUnreadableImages)
{
	const Bytes original = enrolled(4, 0, 2);
	Bytes templ = original;
	templ.resize(G3_MAX_TEMPLATE_BYTES);
	int length = int(original.size());
	const std::vector<uint8_t> blank(size_t(w()) * h() * 3, 235);
	// Three blank frames give nothing to append; the call fails and leaves both length and bytes
	// unchanged.
	EXPECT_EQ(g3api_append_image_into_template(blank.data(), w(), h(), 3, templ.data(), int(templ.size()), &length),
		  G3_ERR_TEMPLATE_INVALID);
	EXPECT_EQ(length, int(original.size()));
	EXPECT_TRUE(std::equal(original.begin(), original.end(), templ.begin()));

	// Impressions 4..6 of finger 4 are not among the enrolled ones (0 and 1).
	const std::vector<uint8_t> more = images(4, 4, 3);
	ASSERT_EQ(g3api_append_image_into_template(more.data(), w(), h(), 3, templ.data(), int(templ.size()), &length),
		  0);
	// Learning may fuse sub-features: the template stays valid and still
	// recognises the finger.
	EXPECT_GE(unpack(Bytes(templ.begin(), templ.begin() + length))->feature_count, 1);
	EXPECT_GT(templateScore(Bytes(templ.begin(), templ.begin() + length), impression(4, 5)),
		  g_opt->opt_match_threshold);
}

TEST_F(Generated, DeferredLearningChecksItsInputsAndUpdatesTheFinger)
{
	_verify_info_ info{};
	EXPECT_EQ(g3api_learning(nullptr, 0, nullptr, 0), G3_ERR_NULL_ARGUMENT);
	// With learning_allowed 0 the call is refused with -1028 before anything else is checked.
	EXPECT_EQ(g3api_learning(&info, 0, nullptr, 0), -1028);
	info.learning_allowed = 2;
	// Slot 0 of the enrolment database holds no template yet.
	EXPECT_EQ(g3api_learning(&info, 0, nullptr, 0), G3_ERR_NULL_ARGUMENT) << "finger without a template";

	const Bytes t = enrolled(5, 0, 3);
	// The global database slot takes ownership; it is freed by hand at the end, because the
	// database outlives the test.
	g_g3_enroll_db.templates[0] = unpack(t).release();
	EXPECT_EQ(g3api_learning(&info, 0, nullptr, 0), -1019) << "no probe";
	Feature f = extract(impression(5, 6));
	Bytes probe = packedProbe(f.get());
	setProbe(info, probe);
	Bytes updated(G3_MAX_TEMPLATE_BYTES);
	info.updated_template = updated.data();
	// A score equal to policy word 4 is not above it, so nothing is learned; template_updated
	// starts at 7 so the test can see it cleared.
	info.score = g_learning_policy[4];
	info.template_updated = 7;
	EXPECT_EQ(g3api_learning(&info, 0, nullptr, 0), 0);
	EXPECT_EQ(info.template_updated, 0) << "a score not above the limit learns nothing";
	info.score = 5000;
	// The baseline score of the original template on the learning impression.
	const int before = templateScore(t, impression(5, 6));
	ASSERT_EQ(g3api_learning(&info, 0, nullptr, 0), 0);
	ASSERT_EQ(info.template_updated, 1);
	ASSERT_GT(info.updated_length, 0);
	const Bytes learned(updated.begin(), updated.begin() + info.updated_length);
	EXPECT_GE(templateScore(learned, impression(5, 6)), before);
	// Impression 1 was enrolled and is not the learned probe; the learned template must still
	// recognise the finger.
	EXPECT_GT(templateScore(learned, impression(5, 1)), g_opt->opt_match_threshold);
	g3_free_enroll_feature(g_g3_enroll_db.templates[0]);
	g_g3_enroll_db.templates[0] = nullptr;
}

TEST_F(Generated, ProbeCacheStartsEmptyAndRefusesBadRecords)
{
	Bytes data(G3_CACHE_MAX_BYTES);
	// An empty cache: length 0 and count 0 over a buffer of the maximum size.
	g3_cache_record cache{ 0, 0, data.data() };
	Feature f = extract(impression(6, 0));
	Bytes probe = packedProbe(f.get());
	_verify_info_ info{};
	setProbe(info, probe);
	EXPECT_EQ(g3api_cache_add(nullptr, &info, 5), G3_ERR_NULL_ARGUMENT);
	// A limit of 65 is refused with -1028; 64 is accepted (ProbeCacheRecordLimits).
	EXPECT_EQ(g3api_cache_add(&cache, &info, 65), -1028);
	cache.cache_count = -1;
	// A negative cache count is refused with -1012.
	EXPECT_EQ(g3api_cache_add(&cache, &info, 5), -1012);
	cache.cache_count = 0;
	g3_cache_record noData{ 0, 0, nullptr };
	// A record with no data buffer is refused with -1019.
	EXPECT_EQ(g3api_cache_add(&noData, &info, 5), -1019);
	ASSERT_EQ(g3api_cache_add(&cache, &info, 5), 0);
	EXPECT_EQ(cache.cache_count, 1);
	ASSERT_GT(cache.cache_length, 0);
	// The cache now unpacks as a template of one sub-feature; adding again
	// goes through the unpacked cache.
	EXPECT_EQ(unpack(Bytes(data.begin(), data.begin() + cache.cache_length))->feature_count, 1);
	Feature g = extract(impression(6, 1));
	Bytes second = packedProbe(g.get());
	setProbe(info, second);
	ASSERT_EQ(g3api_cache_add(&cache, &info, 5), 0);
	// At least 1 rather than 2, because the second impression of the same finger may be fused into
	// the existing sub-feature.
	EXPECT_GE(cache.cache_count, 1);
}

TEST_F(Generated, TryMatchLearningLearnsFromAScoreAtTheThreshold)
{
	const Bytes original = enrolled(3, 0, 3, 6);
	// A probe whose score the penalty pass of decision mode 1 lowers.
	const kvfpgen::Impression probe = impression(3, 6);
	// The template's score of the probe as the call measures it (decision mode 1).
	int score = 0;
	{
		Enroll e = unpack(original);
		Feature f = extract(probe);
		g3_match_detail_list *list = g3_alloc_match_detail_list(e->feature_count);
		// Mode 1 is set only around this match and then restored, so the call under test starts
		// from the SetUp value.
		const int saved = g_opt->opt_decision_mode;
		g_opt->opt_decision_mode = 1;
		ASSERT_EQ(g3_match_enroll_quick(e.get(), f.get(), list, g_opt, &score), 0);
		g_opt->opt_decision_mode = saved;
		g3_free_match_detail_list(list);
	}
	ASSERT_GT(score, 0);
	const int threshold = g_opt->opt_match_threshold;
	// Each call starts from a fresh copy of the original template and sets the threshold, then
	// restores it; the EXPECT is non-fatal, so the restore always runs.
	auto learnedWith = [&](int t) {
		Bytes templ = original;
		templ.resize(G3_MAX_TEMPLATE_BYTES);
		int length = int(original.size());
		g_opt->opt_match_threshold = t;
		EXPECT_EQ(g3api_try_match_learning(probe.pixels.data(), w(), h(), 1, templ.data(), int(templ.size()),
						   &length),
			  0);
		g_opt->opt_match_threshold = threshold;
		return Bytes(templ.begin(), templ.begin() + length);
	};
	// Above the score nothing is learned: the template comes back as the
	// blank-frame repack; at the score it learns.
	const std::vector<uint8_t> blank(size_t(w()) * h(), 235);
	Bytes unchanged = original;
	unchanged.resize(G3_MAX_TEMPLATE_BYTES);
	int length = int(original.size());
	// The template repacked from a blank frame is the form that "nothing learned" takes.
	ASSERT_EQ(g3api_try_match_learning(blank.data(), w(), h(), 1, unchanged.data(), int(unchanged.size()), &length),
		  0);
	unchanged.resize(size_t(length));
	// A threshold one above the score learns nothing, while a threshold equal to the score learns,
	// so the score passes when it reaches the threshold.
	EXPECT_EQ(learnedWith(score + 1), unchanged);
	EXPECT_NE(learnedWith(score), unchanged);
}

TEST_F(Generated, DeferredLearningLimitsAndTheStoredEasyModeCount)
{
	const Bytes t = enrolled(5, 0, 3);
	Feature f = extract(impression(5, 6));
	Bytes probe = packedProbe(f.get());
	Bytes updated(G3_MAX_TEMPLATE_BYTES);
	// The match's area percentage as the call measures it.
	int area = 0;
	{
		Enroll e = unpack(t);
		Feature p = extract(impression(5, 6));
		g3_match_detail_list *list = g3_alloc_match_detail_list(e->feature_count);
		int score = 0;
		ASSERT_EQ(g3_match_enroll(e.get(), p.get(), list, g_opt, &score), 0);
		// The area percentage of the match, which the area limit below is set around.
		area = list->area_percent;
		g3_free_match_detail_list(list);
	}
	// These globals are changed per case and restored after the loop.
	const uint16_t word0 = g_learning_policy[0], word4 = g_learning_policy[4];
	const int areaLimit = g_opt->opt_learning_area_limit;
	const struct {
		const char *what;
		uint16_t word0, word4;
		int areaLimit;
		int updated;
	} cases[] = {
		// The learning limit is policy word 4, not word 0.
		{ "limit from word 4", 6000, 100, area + 1, 1 },
		{ "area at the limit", word0, word4, area, 0 },
		{ "area below the limit", word0, word4, area + 1, 1 },
	};
	for (const auto &c : cases) {
		g_g3_enroll_db.templates[0] = unpack(t).release();
		// The easy-mode count kept for slot 0 must be the one written into the updated template.
		g_g3_enroll_db.easy_mode[0] = 5;
		g_learning_policy[0] = c.word0;
		g_learning_policy[4] = c.word4;
		g_opt->opt_learning_area_limit = c.areaLimit;
		_verify_info_ info = learningCall(probe, updated);
		EXPECT_EQ(g3api_learning(&info, 0, nullptr, 0), 0) << c.what;
		EXPECT_EQ(info.template_updated, c.updated) << c.what;
		if (info.template_updated) {
			uint8_t counter = 0;
			unpack(Bytes(updated.begin(), updated.begin() + info.updated_length), &counter);
			EXPECT_EQ(counter, 5) << c.what << ": the stored easy-mode count";
		}
		g3_free_enroll_feature(g_g3_enroll_db.templates[0]);
		g_g3_enroll_db.templates[0] = nullptr;
	}
	g_learning_policy[0] = word0;
	g_learning_policy[4] = word4;
	g_opt->opt_learning_area_limit = areaLimit;
	g_g3_enroll_db.easy_mode[0] = 0;
}

TEST_F(Generated, ProbeCacheRecordLimits)
{
	Feature f = extract(impression(6, 0));
	Bytes probe = packedProbe(f.get());
	_verify_info_ info{};
	setProbe(info, probe);
	Bytes data(G3_CACHE_MAX_BYTES);
	// A limit of 64 and a cache length of exactly 286,725 are accepted.
	g3_cache_record cache{ G3_CACHE_MAX_BYTES, 0, data.data() };
	EXPECT_EQ(g3api_cache_add(&cache, &info, 64), 0);
	EXPECT_EQ(cache.cache_count, 1);
	g3_cache_record fresh{ 0, 0, data.data() };
	// An empty probe is refused with -1012.
	info.probe_size = 0;
	EXPECT_EQ(g3api_cache_add(&fresh, &info, 5), -1012) << "an empty probe";
}

TEST_F(Generated, AppendingFillsATemplateUpToSixtyFourSubFeatures)
{
	// 63 sub-features that match nothing; two images of different fingers:
	// the second matches neither the first nor the template and is appended
	// as the 64th.
	const Bytes original = packedTemplate(std::vector<int>(63, 12), 0);
	Bytes templ = original;
	templ.resize(G3_MAX_TEMPLATE_BYTES);
	int length = int(original.size());
	std::vector<uint8_t> two = images(4, 0, 1);
	const std::vector<uint8_t> other = images(9, 0, 1);
	two.insert(two.end(), other.begin(), other.end());
	ASSERT_EQ(g3api_append_image_into_template(two.data(), w(), h(), 2, templ.data(), int(templ.size()), &length), 0);
	EXPECT_EQ(unpack(Bytes(templ.begin(), templ.begin() + length))->feature_count, 64);
}

TEST_F(Generated, DeferredLearningConsultsTheCacheBelowItsLimit)
{
	const Bytes t = enrolled(5, 0, 3);
	Feature f = extract(impression(5, 6));
	Bytes probe = packedProbe(f.get());
	// A cache holding another impression of the finger.
	Bytes data(G3_CACHE_MAX_BYTES);
	g3_cache_record filled{ 0, 0, data.data() };
	{
		Feature c = extract(impression(5, 8));
		Bytes cached = packedProbe(c.get());
		_verify_info_ add{};
		setProbe(add, cached);
		ASSERT_EQ(g3api_cache_add(&filled, &add, 5), 0);
		ASSERT_EQ(filled.cache_count, 1);
	}
	auto learned = [&](g3_cache_record *cache, int limit) {
		g_g3_enroll_db.templates[0] = unpack(t).release();
		// Attribute 3 is the value the cache limit is compared with below.
		g_g3_enroll_db.templates[0]->attribute = 3;
		Bytes updated(G3_MAX_TEMPLATE_BYTES);
		_verify_info_ info = learningCall(probe, updated);
		// Each call gets its own copy of the cache bytes and record, so learning in one call
		// cannot change the cache seen by the next; filled keeps the original length and count.
		Bytes cacheCopy = data;
		g3_cache_record record = filled;
		record.cache_data = cacheCopy.data();
		EXPECT_EQ(g3api_learning(&info, 0, cache ? &record : nullptr, limit), 0);
		EXPECT_EQ(info.template_updated, 1);
		g3_free_enroll_feature(g_g3_enroll_db.templates[0]);
		g_g3_enroll_db.templates[0] = nullptr;
		return Bytes(updated.begin(), updated.begin() + info.updated_length);
	};
	// With no cache, the template learns from the probe alone: this is the baseline.
	const Bytes plain = learned(nullptr, 0);
	// Attribute 3 with limit 3: the cache is not consulted.
	EXPECT_EQ(learned(&filled, 3), plain);
	// Limit 4: the template also learns from the cache.
	EXPECT_NE(learned(&filled, 4), plain);
}

TEST_F(Generated, EnrolmentLearningRefusesBadArguments)
{
	const kvfpgen::Impression imp = impression(7, 0);
	int percentage = -1;
	// A null image is refused first.
	EXPECT_EQ(g3api_enroll_learning(nullptr, w(), h(), nullptr, &percentage, nullptr), G3_ERR_NULL_ARGUMENT);
	g3_enroll_context context{};
	context.magic = 1;
	// A context whose magic is not G3_ENROLL_MAGIC is refused with G3_ERR_FORMAT.
	EXPECT_EQ(g3api_enroll_learning(imp.pixels.data(), w(), h(), &context, &percentage, nullptr), G3_ERR_FORMAT);
	context.magic = G3_ENROLL_MAGIC;
	const std::vector<uint8_t> blank(size_t(w()) * h(), 235);
	// A blank frame gives no feature and is refused with -1019.
	EXPECT_EQ(g3api_enroll_learning(blank.data(), w(), h(), &context, &percentage, nullptr), -1019);
	// With a valid magic and a readable image, a context holding no enrolment template yields
	// G3_ERR_MEMORY.
	EXPECT_EQ(g3api_enroll_learning(imp.pixels.data(), w(), h(), &context, &percentage, nullptr), G3_ERR_MEMORY)
		<< "no enrolment template to match";
}
