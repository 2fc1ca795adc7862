// The kernel stages that the enrolment and verification entry points drive.
// Production code never changes them; tests replace single stages to steer
// the entry points' control flow (a score, a learning result, a failure).
#ifndef ZEDI_G3_ENTRY_SERVICES_H
#define ZEDI_G3_ENTRY_SERVICES_H

#include <stdint.h>

#include "g3_feature.h"
#include "g3_option.h"

struct g3_enroll_environment;

namespace zedi {

struct G3EntryServices {
	int (*extract)(uint8_t **image, int width, int height, g3_feature **out, const g3_option *opt);
	g3_enroll_environment *(*environmentInit)(const g3_option *opt);
	void (*environmentFree)(g3_enroll_environment *env);
	int (*addFeature)(g3_feature *feature, g3_enroll_environment *env, int *out, const g3_option *opt);
	// Releases the environment in every case.
	g3_enroll_feature *(*enrollFinal)(g3_enroll_environment *env, const g3_option *opt);
	int (*matchEnroll)(g3_enroll_feature *enrolled, g3_feature *probe, g3_match_detail_list *list,
			   const g3_option *opt, int *score);
	int (*learning)(g3_enroll_feature *enrolled, g3_match_detail_list *list, const g3_option *opt);
	int (*compareEnroll)(g3_enroll_feature *a, g3_enroll_feature *b, g3_match_detail_list *list,
			     const g3_option *opt, int *score, int flag);
};

// The stages in force; never null.
G3EntryServices &entryServices();
// The production stages.
G3EntryServices defaultEntryServices();

// A new byte image holding width x height pixels, or null.
uint8_t **copyImage(const uint8_t *pixels, int width, int height);
// Extracts a feature from a private copy of the pixels with the option
// record in force: 0, -1000 when the copy cannot be made, -1019 when the
// extraction fails (*out stays null then).
int extractFromPixels(const uint8_t *pixels, int width, int height, g3_feature **out);

// A feature whose finger coverage (1/128 of the window) is this low shows
// no finger: an empty sensor frame still has noise keypoints.
constexpr int kMinFingerCoverage = 8;

// True when the feature was measured and shows no finger.
bool fingerAbsent(const g3_feature *feature, const g3_option *opt);

} // namespace zedi

#endif
