/* Scripted stand-ins for the kernel stages behind the enrolment and
 * verification entry points, so the entry points' own control flow can be
 * driven case by case. An image's first byte is the keypoint count of its
 * feature, its second byte the feature's quality and a nonzero third byte
 * its finger coverage plus one (full coverage otherwise); a template's score
 * against a probe is the response of its first keypoint plus ten times the
 * probe's quality. */
#ifndef TESTS_ZEDI_ENTRY_STAGE_FAKES_H
#define TESTS_ZEDI_ENTRY_STAGE_FAKES_H

#include <deque>
#include <vector>

#include "AlgoTestKeys.h"
#include "G3AlgoState.h"
#include "G3EntryServices.h"
#include "G3TemplateCipher.h"
#include "g3_base.h"
#include "g3_enroll_env.h"

namespace entrytest {

using Bytes = std::vector<uint8_t>;

/* A feature of n keypoints at distinct places, descriptor type 3. */
inline g3_feature *makeFeature(int n, int quality, int firstResponse = 100)
{
	g3_feature *f = g3_alloc_features(n);
	f->keypoint_count = n;
	f->width = 218;
	f->height = 56;
	f->descriptor_type = 3;
	f->quality = uint8_t(quality);
	f->percentage = 128;
	for (int i = 0; i < n; ++i) {
		g3_keypoint &k = f->keypoints[i];
		k.x = 10 + 7 * (i % 20);
		k.y = 10 + 3 * (i / 20);
		k.response = i == 0 ? firstResponse : 100 + i;
		k.angle = int16_t((29 * i) % 360);
		for (int b = 0; b < G3_DESCRIPTOR_BYTES; ++b)
			k.descriptor[b] = uint8_t(i * 11 + b);
	}
	return f;
}

/* A one-part template whose score is `score` against a probe of quality 0. */
inline g3_enroll_feature *makeTemplate(int score)
{
	g3_enroll_feature *e = g3_alloc_enroll_feature(G3_MAX_SUB_FEATURES);
	e->features[0] = makeFeature(12, 0, score);
	e->feature_count = 1;
	return e;
}

inline Bytes packTemplate(int score, uint8_t counter = 0)
{
	g3_enroll_feature *e = makeTemplate(score);
	uint8_t *packed = nullptr;
	int length = 0;
	EXPECT_EQ(g3_pack_enroll_template(e, &packed, &length, &counter), 0);
	g3_free_enroll_feature(e);
	Bytes out(packed, packed + length);
	KSFree(packed);
	return out;
}

/* An image whose extraction gives n keypoints of the given quality. */
inline Bytes imageWith(int keypoints, int quality = 0, int width = 120, int height = 25)
{
	Bytes image(size_t(width) * height, 0);
	image[0] = uint8_t(keypoints);
	image[1] = uint8_t(quality);
	return image;
}

struct Script {
	std::deque<int> admissions; /* results of addFeature; 0 once empty */
	std::deque<int> learnings;  /* results of learning; 0 once empty */
	int matchFailure = 0;	    /* nonzero: every match fails with it */
	int compareScore = 0;
	int matches = 0;
	int admitted = 0;
	int finals = 0;
	bool finalFails = false;
	bool learningBreaksTemplate = false;
	std::vector<int> matchedScores;
};

inline Script &script()
{
	static Script s;
	return s;
}

inline zedi::G3EntryServices fakeServices()
{
	zedi::G3EntryServices s{};
	s.extract = [](uint8_t **image, int, int, g3_feature **out, const g3_option *) {
		const int n = image[0][0];
		if (n == 0)
			return -1001;
		*out = makeFeature(n, image[0][1]);
		if (*out && image[0][2])
			(*out)->percentage = uint8_t(image[0][2] - 1);
		return *out ? 0 : -1000;
	};
	s.environmentInit = [](const g3_option *) {
		return static_cast<g3_enroll_environment *>(KSAlloc(sizeof(g3_enroll_environment)));
	};
	s.environmentFree = [](g3_enroll_environment *env) {
		if (env)
			g3_free_enroll_feature(env->result);
		KSFree(env);
	};
	s.addFeature = [](g3_feature *, g3_enroll_environment *, int *out, const g3_option *) {
		*out = 0;
		++script().admitted;
		if (script().admissions.empty())
			return 0;
		const int r = script().admissions.front();
		script().admissions.pop_front();
		return r;
	};
	s.enrollFinal = [](g3_enroll_environment *env, const g3_option *) {
		++script().finals;
		g3_free_enroll_feature(env->result);
		KSFree(env);
		return script().finalFails ? nullptr : makeTemplate(1500);
	};
	s.matchEnroll = [](g3_enroll_feature *enrolled, g3_feature *probe, g3_match_detail_list *list,
			   const g3_option *, int *score) {
		++script().matches;
		if (script().matchFailure)
			return script().matchFailure;
		*score = enrolled->features[0]->keypoints[0].response + 10 * probe->quality;
		script().matchedScores.push_back(*score);
		list->area_percent = 10;
		return 0;
	};
	s.learning = [](g3_enroll_feature *enrolled, g3_match_detail_list *, const g3_option *) {
		int r = 0;
		if (!script().learnings.empty()) {
			r = script().learnings.front();
			script().learnings.pop_front();
		}
		if (r == 0 && script().learningBreaksTemplate) {
			for (int i = 0; i < enrolled->feature_count; ++i)
				g3_free_features(enrolled->features[i]);
			enrolled->feature_count = 0;
		} else if (r == 0) {
			/* what was learned shows in the handed-out template */
			enrolled->features[0]->keypoints[1].ref_count = 99;
		}
		return r;
	};
	s.compareEnroll = [](g3_enroll_feature *, g3_enroll_feature *, g3_match_detail_list *, const g3_option *,
			     int *score, int) {
		*score = script().compareScore;
		return script().matchFailure;
	};
	return s;
}

/* Fixed keys, the fake stages, the algorithm initialised for a sensor type;
 * everything put back afterwards. */
class EntryFixture : public algotest::AlgoFixture
{
protected:
	void SetUp() override
	{
		algotest::AlgoFixture::SetUp();
		script() = Script{};
		zedi::entryServices() = fakeServices();
	}
	void TearDown() override
	{
		zedi::entryServices() = zedi::defaultEntryServices();
		KSAllocFailAfter(-1);
		algotest::AlgoFixture::TearDown();
	}
	void init(int type)
	{
		const uint8_t none[64] = {};
		ASSERT_EQ(algorithm_initialization_by_sensor(none, 64, type, 0), 0);
	}
};

} // namespace entrytest

#endif
