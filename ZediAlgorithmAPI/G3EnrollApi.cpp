// Enrolment: the enrol context and its settings, the per-image step of the
// plain modes, the duplicate check against loaded fingers, the progress
// percentage and the production of the template.
#include <cstring>
#include <initializer_list>

#include "G3AlgoState.h"
#include "G3AlgoTrace.h"
#include "G3EnrollContext.h"
#include "G3EnrollDb.h"
#include "G3EntryServices.h"
#include "G3EnrollSteps.h"
#include "G3TemplateCipher.h"
#include "ZediG3AlgorithmAPI.h"
#include "g3_enroll_env.h"
#include "g3_match.h"
#include "g3_merge.h"

namespace {

// Upper bound on width and height for every image entry point in this file.
constexpr int kMaxImageSide = 1024;
// Largest packed template the two-template duplicate check accepts; a freshly packed template may
// exceed it by up to 5 bytes.
constexpr int kMaxTemplateBytes = 0x46000;
// Features with fewer keypoints are rejected as a bad image (-1) without counting a sample.
constexpr int kMinKeypoints = 11;

using zedi::entryServices;
using zedi::extractFromPixels;

bool magicOk(const g3_enroll_context *context)
{
	return context->magic == G3_ENROLL_MAGIC;
}

// Samples taken as a share of those wanted; 0 while none are wanted.
int samplePercentage(int wanted, int remaining)
{
	// E.g. wanted 12 and remaining 9 give 3*100/12 = 25. The 64-bit product keeps large counts
	// from overflowing.
	if (wanted <= 0)
		return 0;
	return int(int64_t(wanted - remaining) * 100 / wanted);
}

bool usableSize(int width, int height)
{
	return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide;
}

// Admits a feature with the decision mode held at 0 for the call.
int admit(g3_feature *feature, g3_enroll_context *context, int *add_result)
{
	const int savedMode = g_opt->opt_decision_mode;
	g_opt->opt_decision_mode = 0;
	const int rc = entryServices().addFeature(feature, context->environment, add_result, g_opt);
	g_opt->opt_decision_mode = savedMode;
	return rc;
}

// Keeps the option's sample total and the context's countdown equal; the percentage uses the
// option value as the total.
void setSamples(g3_enroll_context *context, int samples)
{
	g_opt->opt_enroll_samples = samples;
	context->remaining_samples = samples;
}

// Presets per enrolment mode. Mode 2 picks counts by sensor type, modes 3 and 4 preset mode_flags
// bytes 5 to 17, mode 5 loads fixed map parameters, and any other mode turns map mode off. Keys
// 1234 to 1250 of g3api_set_enroll_context write the same bytes, so set key 1200 first or its
// presets overwrite earlier settings.
void applyMode(g3_enroll_context *context, int mode)
{
	uint8_t *flags = context->mode_flags;
	switch (mode) {
	case 2: {
		g_opt->opt_enroll_method = 1;
		g_opt->opt_enroll_single_samples = 0;
		const int type = g_opt->opt_sensor_type;
		context->swipe_area_floor = 156;
		// E.g. sensor type 18 asks for 13 samples with divisor 8 and area floor 200; unlisted
		// types get 12 samples and divisor 13.
		if (type == 7 || type == 8 || type == 14 || type == 19 || type == 25 || type == 26) {
			g_opt->opt_ambiguous_pairs = 1;
			setSamples(context, 30);
			context->swipe_divisor = 18;
		} else if (type == 18) {
			setSamples(context, 13);
			context->swipe_divisor = 8;
			context->swipe_area_floor = 200;
		} else if (type == 9 || type == 21) {
			setSamples(context, 15);
			context->swipe_divisor = 17;
		} else {
			setSamples(context, 12);
			context->swipe_divisor = 13;
		}
		break;
	}
	case 3:
	case 4:
		g_opt->opt_enroll_method = 2;
		g_opt->opt_enroll_map_mode = 1;
		g_opt->opt_enroll_single_samples = 0;
		setSamples(context, mode == 3 ? 50 : 80);
		flags[5] = flags[6] = mode == 3 ? 1 : 0;
		flags[7] = 5;
		flags[8] = mode == 3 ? 5 : 100;
		for (int f : { 9, 11, 12, 13, 14, 16 })
			flags[f] = 0;
		flags[17] = 50;
		break;
	case 5: {
		g_opt->opt_enroll_method = 9;
		g_opt->opt_enroll_map_mode = 1;
		g_opt->opt_enroll_single_samples = 0;
		// Only the option total changes here; the context's remaining count keeps its earlier
		// value.
		g_opt->opt_enroll_samples = 50;
		static const int32_t params[G3_MAP_PARAM_WORDS] = { 130, 2, 50, 100, 10 };
		std::memcpy(context->map_params, params, sizeof(params));
		break;
	}
	default:
		g_opt->opt_enroll_map_mode = 0;
		break;
	}
}

// Accepts a partly built context: each block present is freed, and the struct, magic included, is
// zeroed before its own release.
void releaseContext(g3_enroll_context *context)
{
	if (!context)
		return;
	KSFree(context->mode_flags);
	if (context->map_state) {
		zedi::releaseMapArea(context->map_state);
		KSFree(context->map_state);
	}
	KSFree(context->map_params);
	KSFree(context->map_status);
	std::memset(context, 0, sizeof(*context));
	KSFree(context);
}

} // namespace

namespace zedi {

// Scores the sample against each loaded template in g_match_index_array order. It returns -1004 at
// the first score reaching policy word 0, -1000 when a detail list cannot be made or a match
// fails, and 0 otherwise. Indices out of range or empty slots are skipped.
int enrollDuplicateCheck(const g3_feature *feature)
{
	const int loaded = g_g3_enroll_db.count < G3_MAX_TEMPLATES ? g_g3_enroll_db.count : G3_MAX_TEMPLATES;
	for (int i = 0; i < loaded; ++i) {
		const int f = g_match_index_array[i];
		g3_enroll_feature *enrolled =
			(f >= 0 && f < G3_MAX_TEMPLATES) ? g_g3_enroll_db.templates[f] : nullptr;
		if (!enrolled) {
			G3_TRACE("991206==>Fail");
			continue;
		}
		g3_match_detail_list *list = g3_alloc_match_detail_list(enrolled->feature_count);
		if (!list) {
			G3_FAIL("991207==>%d", -1000);
			return -1000;
		}
		int s = 0;
		// The matcher aligns a clone; the sample itself is not changed.
		const int rc = entryServices().matchEnroll(enrolled, const_cast<g3_feature *>(feature), list, g_opt, &s);
		if (rc != 0) {
			g3_free_match_detail_list(list);
			G3_FAIL("9919FE==>Failed");
			G3_FAIL("991207==>%d", rc);
			return -1000;
		}
		// While wet-to-normal is on or the resample scale holds the super-resolution value, a
		// match whose overlap falls below the minimum area percentage scores 0 and so never counts
		// as a duplicate.
		if ((g_opt->opt_wet_to_normal_active == 1 || g_opt->opt_resample_scale == 1330) &&
		    list->area_percent < g_opt->opt_min_area_percent)
			s = 0;
		g3_free_match_detail_list(list);
		if (g_opt->opt_score_normalize == 1)
			s = g3_normalize_score(s, g_learning_policy[0], g_opt->opt_normalize_base);
		if (s >= int(g_learning_policy[0])) {
			G3_TRACE("991208==>%d %d", s, g_learning_policy[0]);
			return -1004;
		}
	}
	return 0;
}

} // namespace zedi

extern "C" {

g3_enroll_context *g3api_enroll_init(void)
{
	G3_TRACE("990901==>");
	// g_last_percentage is reset even when init then fails. The API moves to the enrolling state
	// only after every block and the environment exist.
	g_last_percentage = 0;
	if (g_g3_algo_api_state != G3_STATE_INITIALISED || !g_opt)
		return nullptr;
	// The option total is reset to the maximum before the countdown copies it, so a previous
	// session's mode does not carry over.
	g_opt->opt_enroll_samples = G3_INIT_MAX_ENROLL;
	auto *context = static_cast<g3_enroll_context *>(KSAlloc(sizeof(g3_enroll_context)));
	if (!context) {
		G3_FAIL("990902==>Fail");
		return nullptr;
	}
	// Blocks already made are released when a later one fails.
	context->mode_flags = static_cast<uint8_t *>(KSAlloc(G3_MODE_FLAG_BYTES));
	if (!context->mode_flags) {
		G3_FAIL("990903==>Fail");
		releaseContext(context);
		return nullptr;
	}
	context->map_state = static_cast<g3_map_state *>(KSAlloc(sizeof(g3_map_state)));
	if (!context->map_state) {
		G3_FAIL("990904==>Fail");
		releaseContext(context);
		return nullptr;
	}
	context->map_params = static_cast<int32_t *>(KSCAlloc(G3_MAP_PARAM_WORDS, sizeof(int32_t)));
	if (!context->map_params) {
		G3_FAIL("990905==>Fail");
		releaseContext(context);
		return nullptr;
	}
	context->map_status = static_cast<int32_t *>(KSCAlloc(G3_MAP_STATUS_WORDS, sizeof(int32_t)));
	if (!context->map_status) {
		G3_FAIL("990906==>Fail");
		releaseContext(context);
		return nullptr;
	}
	context->magic = G3_ENROLL_MAGIC;
	context->remaining_samples = g_opt->opt_enroll_samples;
	context->mode = 0;
	context->redundant_accept = 100;
	context->swipe_divisor = 13;
	context->swipe_area_floor = 156;
	context->environment = entryServices().environmentInit(g_opt);
	if (!context->environment) {
		G3_FAIL("990907==>Fail");
		releaseContext(context);
		return nullptr;
	}
	g_easy_mode_count = 0;
	context->map_state->draw_size_pending = 1;
	context->map_state->status = -1;
	g_g3_algo_api_state = G3_STATE_ENROLLING;
	G3_TRACE("9909FF==>");
	return context;
}

// Accepts both the enrolling and the complete state and returns the API to initialised. The cached
// packed template is freed here, so a pointer from g3api_get_enroll_template is invalid after this
// call.
int g3api_enroll_uninit(g3_enroll_context *context)
{
	G3_TRACE("991701==>");
	g_last_percentage = 0;
	if (!context)
		return -1007;
	if (g_g3_algo_api_state != G3_STATE_ENROLLING && g_g3_algo_api_state != G3_STATE_ENROLL_COMPLETE)
		return -1022;
	if (!magicOk(context))
		return -1010;
	KSFree(g_return_enrolltemplate);
	g_return_enrolltemplate = nullptr;
	g_g3_algo_api_state = G3_STATE_INITIALISED;
	// Once the template is taken, the merge has already released the environment, so it is freed
	// only otherwise.
	if (!context->template_taken && context->environment)
		entryServices().environmentFree(context->environment);
	context->environment = nullptr;
	// Clears the database loaded by g3api_algo_enroll_setDB.
	if (context->check_duplicates) {
		g3api_clear_enroll_db();
		context->check_duplicates = 0;
	}
	releaseContext(context);
	G3_TRACE("9917FF==>");
	return 0;
}

int g3api_set_enroll_context(g3_enroll_context *context, int key, int value)
{
	G3_TRACE("991001==>%d %d", key, value);
	if (!context)
		return -1007;
	if (g_g3_algo_api_state != G3_STATE_ENROLLING)
		return -1022;
	if (!magicOk(context))
		return -1010;
	uint8_t *flags = context->mode_flags;
	// Byte-sized settings keep only the low 8 bits, so a value of 300 is stored as 44.
	const uint8_t low = uint8_t(value);
	switch (key) {
	case 1200:
		context->mode = value;
		applyMode(context, value);
		return 0;
	case 1212:
	case 1213:
	case 1215:
		// Each of these keys restarts the countdown at value, up to G3_INIT_MAX_ENROLL.
		if (value > G3_INIT_MAX_ENROLL)
			return -1889;
		setSamples(context, value);
		return 0;
	case 1214:
		// Refused in modes 2 to 4, whose presets fix the single-sample count at 0.
		if (context->mode >= 2 && context->mode <= 4)
			return -1889;
		g_opt->opt_enroll_single_samples = value;
		return 0;
	case 1229:
		context->redundant_accept = value;
		return 0;
	case 1230:
		g_opt->opt_enroll_key1230 = value;
		return 0;
	case 1231:
		g_opt->opt_enroll_key1231 = value;
		return 0;
	case 1232:
		g_opt->opt_enroll_key1232 = value;
		return 0;
	case 1233:
		g_easy_mode_count = low;
		return 0;
	case 1234:
	case 1235: {
		// The byte stays stored even when the value is refused.
		flags[key == 1234 ? 5 : 6] = low;
		G3_TRACE(key == 1234 ? "991002==>%d" : "991003==>%d", value);
		// Mode 3 refuses only negatives, mode 4 accepts any value, and every other mode accepts
		// only 0.
		const bool refused = context->mode == 3 ? value < 0 : (value != 0 && context->mode != 4);
		return refused ? -1889 : 0;
	}
	case 1236:
	case 1237:
		// Keys 1236 and 1237 land in bytes 7 and 8, the bytes modes 3 and 4 preset.
		flags[key - 1229] = low;
		return 0;
	case 1238:
		// The unsigned cast turns negatives into large values, so only 0 and 1 pass.
		if (unsigned(value) > 1)
			return -1889;
		flags[3] = low;
		return 0;
	case 1239:
	case 1240:
	case 1241:
		flags[key - 1239] = low;
		return 0;
	case 1242:
		if (unsigned(value) > 1)
			return -1889;
		flags[9] = low;
		return 0;
	case 1243:
	case 1244:
	case 1245:
	case 1246:
	case 1247:
	case 1248:
	case 1249:
		// Keys 1243 to 1249 map to bytes 10 to 16.
		flags[key - 1233] = low;
		return 0;
	case 1250:
		flags[17] = low;
		context->redundant_mark = value;
		return 0;
	case 1251: {
		// E.g. remaining 3, value 5 and total 12 give 8; a negative value lowers the count. The
		// result never exceeds the option total, and the 64-bit sum cannot overflow.
		const int64_t raised = int64_t(context->remaining_samples) + value;
		context->remaining_samples =
			int32_t(raised > g_opt->opt_enroll_samples ? g_opt->opt_enroll_samples : raised);
		return 0;
	}
	case 1252:
		context->redundant_mark = value;
		return 0;
	case 1262:
		context->map_params[3] = value;
		return 0;
	case 1263:
		context->map_params[4] = value;
		return 0;
	case 1264:
		context->map_params[0] = value;
		return 0;
	case 1265:
		context->map_params[1] = value;
		return 0;
	default:
		return -1889;
	}
}

// Works in any API state; only the magic is checked. Keys 1254 and 1256 both report samples taken
// so far, as total minus remaining.
int g3api_get_enroll_context(g3_enroll_context *context, int key, int *result)
{
	if (!context || !result)
		return -1007;
	if (!magicOk(context))
		return -1010;
	switch (key) {
	case 1214:
		*result = g_opt ? g_opt->opt_enroll_single_samples : 0;
		break;
	case 1215:
		*result = g_opt ? g_opt->opt_enroll_samples : 0;
		break;
	case 1231:
		*result = g_opt ? g_opt->opt_enroll_key1231 : 0;
		break;
	case 1232:
		*result = g_opt ? g_opt->opt_enroll_key1232 : 0;
		break;
	case 1254:
	case 1256:
		*result = g_opt ? g_opt->opt_enroll_samples - context->remaining_samples : 0;
		break;
	case 1257:
		*result = context->environment ? context->environment->template_area : 0;
		break;
	case 1258:
		*result = context->map_status[6];
		break;
	case 1259:
		*result = context->map_status[0];
		break;
	case 1260:
		*result = context->map_status[1];
		break;
	case 1261:
		*result = context->map_status[7];
		break;
	default:
		return -1889;
	}
	G3_TRACE("9911FF==>%d", *result);
	return 0;
}

int g3api_enroll_ex(const uint8_t *image, int width, int height, g3_enroll_context *context, int *percentage,
		    int map_width, int map_height, int *offset_x, int *offset_y, int *quick_score,
		    int *swipe_direction, int *add_result)
{
	if (!context || !percentage)
		return -1007;
	if (g_g3_algo_api_state != G3_STATE_ENROLLING)
		return -1022;
	if (!magicOk(context))
		return -1010;
	// Modes 0 and 2 take the plain path; every other mode goes to map enrolment, which fills the
	// offset, score and direction outputs.
	if (context->mode == 0 || context->mode == 2)
		return g3api_enroll(image, width, height, context, percentage, add_result);
	return zedi::mapEnroll(image, width, height, context, percentage, map_width, map_height, offset_x, offset_y,
			       quick_score, swipe_direction, add_result);
}

int g3api_enroll(const uint8_t *image, int width, int height, g3_enroll_context *context, int *percentage,
		 int *add_result)
{
	G3_TRACE("991201==>");
	if (!image || !context || !percentage || !add_result)
		return -1007;
	if (g_g3_algo_api_state != G3_STATE_ENROLLING)
		return -1022;
	if (!magicOk(context))
		return -1010;
	// A finished countdown returns -3 before the image is looked at; so does a mode the plain path
	// does not serve.
	if (context->remaining_samples <= 0)
		return -3;
	if (!usableSize(width, height))
		return -1008;
	if (context->mode != 0 && context->mode != 2) {
		G3_TRACE("9912FF==>");
		return -3;
	}
	g3_feature *feature = nullptr;
	const int extracted = extractFromPixels(image, width, height, &feature);
	if (extracted != 0) {
		if (extracted == -1019)
			G3_FAIL("991202==>Fail");
		return extracted;
	}
	G3_TRACE("991203==>%d %d", feature->keypoint_count, g_opt->opt_enroll_match_score);
	// A bad image reports the last percentage unchanged and returns -1 without counting a sample.
	if (feature->keypoint_count < kMinKeypoints || zedi::fingerAbsent(feature, g_opt)) {
		G3_TRACE("991204==>bad image");
		*percentage = g_last_percentage;
		g3_free_features(feature);
		return -1;
	}
	// Set only by g3api_algo_enroll_setDB; a loaded finger scoring at or above the threshold stops
	// the sample with -1004.
	if (context->check_duplicates) {
		const int dup = zedi::enrollDuplicateCheck(feature);
		if (dup != 0) {
			g3_free_features(feature);
			return dup;
		}
	}
	const int admitted = admit(feature, context, add_result);
	g3_free_features(feature);
	G3_TRACE("991208a==>%d %d", g_opt->opt_decision_mode, context->redundant_pending);
	// A sample the environment could not take is not counted.
	if (admitted <= -1000)
		return admitted;

	// A pending mark with redundant_accept 0 makes this sample redundant once and clears the mark.
	// Otherwise an admit result of 3 means redundant.
	bool redundant;
	if (context->redundant_pending && context->redundant_accept == 0) {
		context->redundant_pending = 0;
		redundant = true;
	} else {
		redundant = admitted == 3;
	}
	const int S = g_opt->opt_enroll_samples;
	// In mode 0, a redundant sample returns -8 uncounted unless redundant_accept is 1. With 1 it
	// is counted, returns 4 and sets the pending mark when redundant_mark is on. An accepted
	// sample returns 1; e.g. with total 12 the first leaves 11 and reports 8 percent. The sample
	// that reaches 0 reports 100, completes enrolment and returns 2.
	if (context->mode == 0) {
		if (redundant) {
			G3_TRACE("991209==>redundant %d", context->remaining_samples);
			if (context->redundant_accept != 1) {
				*percentage = samplePercentage(S, context->remaining_samples);
				return -8;
			}
			if (context->redundant_mark)
				context->redundant_pending = 1;
			if (--context->remaining_samples > 0) {
				*percentage = samplePercentage(S, context->remaining_samples);
				return 4;
			}
		} else {
			G3_TRACE("991210==>accept");
			if (--context->remaining_samples > 0) {
				*percentage = samplePercentage(S, context->remaining_samples);
				G3_TRACE("991212==>%d", *percentage);
				return 1;
			}
		}
		G3_TRACE("991211==>done");
		*percentage = 100;
		g_g3_algo_api_state = G3_STATE_ENROLL_COMPLETE;
		return 2;
	}
	return zedi::swipeModeStep(context, redundant, percentage);
}

// Only after enrolment completes. Repeated calls return the same cached buffer without rewriting
// length. The library owns that buffer and frees it in g3api_enroll_uninit or when a later pack
// replaces it.
uint8_t *g3api_get_enroll_template(g3_enroll_context *context, int *length)
{
	G3_TRACE("992201==>");
	if (!context || !length || g_g3_algo_api_state != G3_STATE_ENROLL_COMPLETE || !magicOk(context))
		return nullptr;
	if (context->template_taken && g_return_enrolltemplate)
		return g_return_enrolltemplate;
	// The map area is released before merging, and the merge runs with decision mode 0, as every
	// admit does.
	if (context->map_state)
		zedi::releaseMapArea(context->map_state);
	g3_enroll_feature *merged = nullptr;
	if (context->environment) {
		const int savedMode = g_opt->opt_decision_mode;
		g_opt->opt_decision_mode = 0;
		merged = entryServices().enrollFinal(context->environment, g_opt);
		g_opt->opt_decision_mode = savedMode;
		// The merge releases the environment whatever its outcome.
		context->environment = nullptr;
	}
	if (!merged) {
		G3_FAIL("992202==>Fail");
		// A failed merge also drops any earlier cached template.
		KSFree(g_return_enrolltemplate);
		g_return_enrolltemplate = nullptr;
		*length = 0;
		return nullptr;
	}
	G3_TRACE("992203==>%d", g3_count_enroll_feat(merged, g_opt));
	uint8_t *packed = nullptr;
	int packedLength = 0;
	const int rc = g3_pack_enroll_template(merged, &packed, &packedLength, &g_easy_mode_count);
	g3_free_enroll_feature(merged);
	// A pack larger than kMaxTemplateBytes + 5 bytes is freed and refused.
	if (rc != 0 || !packed || packedLength <= 0 || packedLength > kMaxTemplateBytes + 5) {
		G3_FAIL("992203==>Fail %d", rc);
		KSFree(packed);
		*length = 0;
		return nullptr;
	}
	KSFree(g_return_enrolltemplate);
	g_return_enrolltemplate = packed;
	*length = packedLength;
	context->template_taken = 1;
	G3_TRACE("9922FF==>%d", packedLength);
	return packed;
}

// Adds samples after completion while the environment still exists. Each call raises the option
// total by one before the image is checked. The admit result is passed out only in mode 2, and the
// decision mode is not forced to 0 here.
int g3api_enroll_practice(const uint8_t *image, int width, int height, g3_enroll_context *context, int ignored,
			  int *add_result)
{
	(void)ignored;
	G3_TRACE("991301==>");
	if (!context || !add_result || !image)
		return -1007;
	if (g_g3_algo_api_state != G3_STATE_ENROLL_COMPLETE)
		return -1022;
	if (!magicOk(context))
		return -1010;
	if (!usableSize(width, height))
		return -1008;
	// After the template was taken there is no environment to admit into.
	if (!context->environment)
		return -1022;
	g_opt->opt_enroll_samples += 1;
	g3_feature *feature = nullptr;
	const int extracted = extractFromPixels(image, width, height, &feature);
	if (extracted != 0)
		return extracted;
	G3_TRACE("991303==>%d", feature->keypoint_count);
	if (feature->keypoint_count < kMinKeypoints || zedi::fingerAbsent(feature, g_opt)) {
		G3_TRACE("991304==>bad image");
		g3_free_features(feature);
		return -1;
	}
	const int admitted = entryServices().addFeature(feature, context->environment, add_result, g_opt);
	g3_free_features(feature);
	return context->mode == 2 ? admitted : 0;
}

// Works in any API state while the environment exists. It returns 1 whatever the admit result,
// which goes out only through add_result.
int g3api_enroll_append_img(const uint8_t *image, int width, int height, int *add_result,
			    g3_enroll_context *context)
{
	G3_TRACE("995201==>");
	if (!context || !add_result || !image)
		return -1007;
	if (!magicOk(context))
		return -1010;
	if (!usableSize(width, height))
		return -1008;
	if (!context->environment || !g_opt)
		return -1022;
	g3_feature *feature = nullptr;
	const int extracted = extractFromPixels(image, width, height, &feature);
	if (extracted != 0)
		return extracted;
	G3_TRACE("995203==>%d %d", feature->keypoint_count, feature->quality);
	if (feature->keypoint_count < kMinKeypoints || zedi::fingerAbsent(feature, g_opt)) {
		G3_TRACE("995204==>bad image");
		g3_free_features(feature);
		return -1;
	}
	const int admitted = admit(feature, context, add_result);
	g3_free_features(feature);
	G3_TRACE("995205==>%d %d", admitted, *add_result);
	return 1;
}

// Returns 104 when the second template scores below the limit against the first, and 101 at or
// above it; e.g. limit 450 with score 300 gives 104. The limit is *threshold when given, else
// policy word 0. The second template is unpacked only if the first succeeded, and both are freed
// before returning.
int g3api_algo_enroll_duplicate_check(const uint8_t *template1, const uint8_t *template2, int length1,
				      int length2, const int *threshold)
{
	G3_TRACE("991401==>");
	if (!template1 || !template2 || length1 <= 0 || length2 <= 0 || length1 > kMaxTemplateBytes ||
	    length2 > kMaxTemplateBytes) {
		G3_FAIL("991402==>%d,%d", length1, length2);
		return -1007;
	}
	if (!g_opt)
		return -1022;
	const int limit = threshold ? *threshold : int(g_learning_policy[0]);
	g3_enroll_feature *first = nullptr;
	g3_enroll_feature *second = nullptr;
	// One counter is passed to both unpacks.
	uint8_t counter = 0;
	int rc = g3_unpack_enroll_template(&first, template1, length1, &counter);
	if (rc != 0) {
		G3_FAIL("991403==>Fail %d", rc);
	} else {
		rc = g3_unpack_enroll_template(&second, template2, length2, &counter);
		if (rc != 0)
			G3_FAIL("991404==>Fail %d", rc);
	}
	int score = 0;
	if (rc == 0 && entryServices().compareEnroll(second, first, nullptr, g_opt, &score, 0) != 0) {
		G3_FAIL("991405==>Fail %d", -1000);
		rc = -1000;
	}
	g3_free_enroll_feature(first);
	g3_free_enroll_feature(second);
	if (rc != 0)
		return rc;
	return score < limit ? 104 : 101;
}

// Switches on the duplicate check by loading the verification database. The state reads
// initialised during g3api_verify_init and is set back to enrolling whatever that returns; a
// failed load clears the flag again.
int g3api_algo_enroll_setDB(g3_enroll_context *context, const _verify_init_ *init)
{
	if (!context || !init)
		return -1007;
	if (g_g3_algo_api_state != G3_STATE_ENROLLING)
		return -1022;
	if (!magicOk(context))
		return -1010;
	context->check_duplicates = 1;
	g_g3_algo_api_state = G3_STATE_INITIALISED;
	const int rc = g3api_verify_init(init);
	g_g3_algo_api_state = G3_STATE_ENROLLING;
	if (rc != 0)
		context->check_duplicates = 0;
	return rc;
}

} // extern "C"
