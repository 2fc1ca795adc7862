// Map enrolment (modes 1, 3, 4 and 5) for small or swiped sensors: each
// image is located against the previous one with the quick matcher, its
// offset painted into a coverage map whose filled share is the progress;
// selected images are buffered and turned into the enrolment environment by
// a final call without an image.
#include <cstdlib>
#include <cstring>

#include "G3AlgoState.h"
#include "G3AlgoTrace.h"
#include "G3EnrollDb.h"
#include "G3EnrollSteps.h"
#include "G3EntryServices.h"
#include "ZediG3AlgorithmAPI.h"
#include "g3_base.h"
#include "g3_chain.h"
#include "g3_enroll_env.h"
#include "g3_match.h"
#include "g3_quick.h"

namespace {

constexpr int kQuickScoreFloor = 25;
constexpr int kChainedSamples = 50;
constexpr int kMinKeypoints = 11;
const int kShakeX[9] = { 1, 0, -1, 1, 0, -1, 1, 0, -1 };
const int kShakeY[9] = { 1, 1, 1, 0, 0, 0, -1, -1, -1 };

using zedi::entryServices;

struct FeatureHolder {
	g3_feature *f = nullptr;
	~FeatureHolder() { g3_free_features(f); }
};

bool laneCountOk(uint8_t n)
{
	return n == 1 || n == 3 || n == 5;
}

int samplesTaken(const g3_enroll_context *ctx)
{
	return g_opt->opt_enroll_samples - ctx->remaining_samples;
}

void report(int *out, int value)
{
	if (out)
		*out = value;
}

g3_enroll_map *allocArea(int width, int height)
{
	if (width <= 0 || height <= 0)
		return nullptr;
	const size_t plane = size_t(width) * size_t(height);
	auto *area = static_cast<g3_enroll_map *>(KSCAlloc(1, sizeof(g3_enroll_map) + 2 * plane));
	if (!area)
		return nullptr;
	area->map = reinterpret_cast<uint8_t *>(area + 1);
	area->backup = area->map + plane;
	area->width = width;
	area->height = height;
	return area;
}

int paintedCells(const g3_enroll_map *area)
{
	int n = 0;
	const size_t plane = size_t(area->width) * size_t(area->height);
	for (size_t i = 0; i < plane; ++i)
		n += area->map[i] != 0;
	return n;
}

int clampInt(int v, int lo, int hi)
{
	return v < lo ? lo : v > hi ? hi : v;
}

// Redundancy of a sample against the kept template in quick mode.
int redundantCheckByMatch(g3_enroll_feature *kept, int limit, g3_feature *feature)
{
	// The detail list is sized to the kept template's feature count, and its area_percent is read
	// before the list is freed.
	g3_match_detail_list *list = g3_alloc_match_detail_list(kept->feature_count);
	if (!list)
		return -1009;
	int score = 0;
	const int rc = g3_match_enroll_quick(kept, feature, list, g_opt, &score);
	const int area = list->area_percent;
	g3_free_match_detail_list(list);
	if (rc != 0)
		return -1000;
	// Gives -8 when the overlap with the kept template is above the limit, 0 otherwise; a failed
	// match gives -1000 and a failed list allocation gives -1009.
	return area > limit ? -8 : 0;
}

// Buffers an image (or, with flag 3, its features) as the next sample.
int appendImageToBuf(g3_enroll_context *ctx, const uint8_t *image, int width, int height)
{
	// Returns 1 when the sample is buffered. Returns 6 when no samples remain or the buffer is
	// missing or full, and then no sample is used up. Returns -8 when the sample is rejected as
	// redundant, and -1000 or the extraction's code on failure.
	g3_enroll_environment *env = ctx->environment;
	const uint8_t *flags = ctx->mode_flags;
	g3_map_state *ms = ctx->map_state;
	if (ctx->remaining_samples <= 0)
		return 6;
	// Without flag 3 the raw pixels are copied. buildTemplate extracts them later using the last
	// stored size, so every buffered image is taken to have that size.
	if (flags[3] != 1) {
		if (!env->sample_images || env->image_count >= env->capacity)
			return 6;
		const size_t n = size_t(width) * size_t(height);
		auto *copy = static_cast<uint8_t *>(KSAlloc(n));
		if (!copy)
			return -1000;
		std::memcpy(copy, image, n);
		env->sample_images[env->image_count++] = copy;
		env->image_width = uint32_t(width);
		env->image_height = uint32_t(height);
		--ctx->remaining_samples;
		G3_TRACE("9938GFF==>append");
		return 1;
	}
	if (!env->extra_features || env->extra_image_count >= env->capacity)
		return 6;
	FeatureHolder feature;
	const int extracted = zedi::extractFromPixels(image, width, height, &feature.f);
	if (extracted != 0)
		return extracted;
	// Arms the one-off shake step that mapImage applies to the next low-scoring image.
	ms->first_shake = 1;
	// The template match runs at most flags[11] times per pass, since finishMap resets the
	// counter. It runs only once a kept template exists, and, when flags[16] is non-zero, only
	// while fewer than flags[16] position repeats have been counted.
	if (flags[11] && ms->redundancy_matches < flags[11] && env->api_template &&
	    (flags[16] == 0 || ms->redundancy_tests < flags[16])) {
		++ms->redundancy_matches;
		const int rc = redundantCheckByMatch(env->api_template, flags[17], feature.f);
		if (rc == -8)
			return -8;
	}
	// Ownership moves into the buffer; clearing the holder stops it from freeing the feature.
	env->extra_features[env->extra_image_count++] = feature.f;
	feature.f = nullptr;
	--ctx->remaining_samples;
	G3_TRACE("9938G05==>append");
	return 1;
}

// Compares every fifth sample with the loaded fingers as verification does.
int duplicateCheck(int enabled, int index, g3_feature *feature)
{
	// Only buffer indices 0, 5, 10 and so on are checked. The result is 0 for no hit, -1004 for a
	// score at or above g_learning_policy[0] against any loaded finger, and -1000 for a failed
	// verification. The loop stops at the first non-zero result, and the decision mode is restored
	// on every path.
	if (!enabled || index % 5 != 0)
		return 0;
	const int savedMode = g_opt->opt_decision_mode;
	g_opt->opt_decision_mode = 1;
	int rc = 0;
	const int loaded = g_g3_enroll_db.count < G3_MAX_TEMPLATES ? g_g3_enroll_db.count : G3_MAX_TEMPLATES;
	for (int i = 0; i < loaded && rc == 0; ++i) {
		const int f = g_match_index_array[i];
		g3_enroll_feature *enrolled = (f >= 0 && f < G3_MAX_TEMPLATES) ? g_g3_enroll_db.templates[f] : nullptr;
		if (!enrolled)
			continue;
		int learned = 0, score = 0;
		if (g3_verify_one_finger(feature, enrolled, &learned, 1, &score) != 0)
			rc = -1000;
		else if (score >= int(g_learning_policy[0]))
			rc = -1004;
	}
	g_opt->opt_decision_mode = savedMode;
	return rc;
}

// Until a direction is known the offsets are summed. Once five images are buffered, direction 1 is
// chosen when the x sum outweighs the y sum, else 2. Example: sums x = 12 and y = -3 give
// direction 1, so the lane count is flags[5]. Before the decision the lane count is 1.
void decideLanes(g3_enroll_context *ctx, int map_width, int *swipe_direction, int dx, int dy)
{
	uint8_t *flags = ctx->mode_flags;
	g3_map_state *ms = ctx->map_state;
	const g3_enroll_environment *env = ctx->environment;
	int direction = swipe_direction ? *swipe_direction : 0;
	if (direction == 0) {
		ms->direction_sum_x += dx;
		ms->direction_sum_y += dy;
		if (env->image_count + env->extra_image_count >= 5) {
			direction = std::abs(ms->direction_sum_y) < std::abs(ms->direction_sum_x) ? 1 : 2;
			G3_TRACE("9938C01==>%d %d", ms->direction_sum_x, ms->direction_sum_y);
			report(swipe_direction, direction);
		}
	}
	flags[4] = direction == 1 ? flags[5] : direction == 2 ? flags[6] : 1;
	G3_TRACE("9938EFF==>%d %d", direction, flags[4]);
	if (ms->draw_size_pending && direction != 0 && laneCountOk(flags[4])) {
		// Lane width is the map width divided by the lane count, rounded up, and the offsets are
		// set only once. Example: width 100 with 3 lanes gives 34 and offsets 34, 0, 68; with 5
		// lanes it gives 20 and offsets 40, 20, 0, 60, 80.
		const int d = (map_width + flags[4] - 1) / flags[4];
		ms->draw_size = d;
		static const int kLanes3[3] = { 1, 0, 2 };
		static const int kLanes5[5] = { 2, 1, 0, 3, 4 };
		for (int i = 0; i < 5; ++i)
			ms->lane_offsets[i] = 0;
		if (flags[4] == 3)
			for (int i = 0; i < 3; ++i)
				ms->lane_offsets[i] = kLanes3[i] * d;
		else if (flags[4] == 5)
			for (int i = 0; i < 5; ++i)
				ms->lane_offsets[i] = kLanes5[i] * d;
		ms->draw_size_pending = 0;
	}
}

// 7 when the accumulated position repeats an older one within the window.
bool redundantByOffset(g3_enroll_context *ctx)
{
	const uint8_t *flags = ctx->mode_flags;
	g3_map_state *ms = ctx->map_state;
	if (!flags[12] || ms->redundancy_tests >= flags[16])
		return false;
	const int w = flags[12];
	const int c = ms->history_count;
	if (c > 199) {
		G3_TRACE("9938NFF==>over size");
		return false;
	}
	ms->history_x[c] = int8_t(ms->accumulated_x);
	ms->history_y[c] = int8_t(ms->accumulated_y);
	ms->history_count = uint8_t(c + 1);
	for (int i = 0; i <= c - w - 2; ++i)
		if (std::abs(ms->history_x[i] - int8_t(ms->accumulated_x)) <= w &&
		    std::abs(ms->history_y[i] - int8_t(ms->accumulated_y)) <= w) {
			if (flags[16])
				++ms->redundancy_tests;
			return true;
		}
	return false;
}

// Progress is the larger of map coverage and the share of samples taken, raised by half when boost
// is set. Above 99, or with no samples left, it becomes 100 and status becomes 2. Example: 8 of 20
// samples gives 40, coverage of 30 keeps 40, and boost makes it 60.
int progress(g3_enroll_context *ctx, int width, int height, int dx, int dy, int *percentage)
{
	const uint8_t *flags = ctx->mode_flags;
	g3_map_state *ms = ctx->map_state;
	g3_enroll_map *area = ms->area;
	const int S = g_opt->opt_enroll_samples;
	const int m = S > 0 ? samplesTaken(ctx) * 100 / S : 0;
	int o = 0;
	if (!flags[14] && area) {
		// Mode 3 paints a strip of lane width at the lane's offset and the area's y. It switches
		// to the fill variant once a full image height no longer fits below y, and the painted y
		// is written back.
		if (ctx->mode == 3) {
			const int lanes = laneCountOk(flags[4]) ? flags[4] : 1;
			int x = ms->lane_offsets[ms->lane_index % lanes];
			int y = area->position_y;
			const int pw = ms->draw_size > 0 ? ms->draw_size : width;
			if (y + height <= area->height)
				g3_swipe_enroll_area_v1(area->map, area->width, area->height, pw, height, &x, &y);
			else
				g3_swipe_enroll_area_fill(area->map, area->width, area->height, pw, height, &x, &y);
			area->position_y = y;
		} else if (ctx->mode == 4) {
			// Mode 4 moves the painted position by the matched offset, with each axis clamped to a
			// third of the map width per step.
			const int third = area->width / 3;
			int x = area->position_x + clampInt(dx, -third, third);
			int y = area->position_y + clampInt(dy, -third, third);
			g3_swipe_enroll_area_v2(area->map, area->width, area->height, width, height, &x, &y);
			area->position_x = x;
			area->position_y = y;
		}
		// The 64-bit product keeps painted cells times 100 from overflowing on large maps.
		o = int(int64_t(paintedCells(area)) * 100 / (int64_t(area->width) * area->height));
	}
	int pct = o > m ? o : m;
	if (ms->boost)
		pct = pct * 3 / 2;
	G3_TRACE("993807==>%d", pct);
	if (pct > 99 || ctx->remaining_samples <= 0) {
		pct = 100;
		ms->status = 2;
	}
	g_last_percentage = pct;
	G3_TRACE("993809==>%d", pct);
	*percentage = pct;
	return 0;
}

// Returns 1 or the append code when the image is buffered. Returns 6 when it only updates progress
// or did not move, 7 for a repeated position, -9 for moving too fast, and -1000 on failure. Each
// successful extraction replaces the stored reference, so offsets are relative to the previous
// such image.
int mapImage(const uint8_t *image, int width, int height, g3_enroll_context *ctx, int *percentage, int map_width,
	     int *offset_x, int *offset_y, int *quick_score, int *swipe_direction)
{
	uint8_t *flags = ctx->mode_flags;
	g3_map_state *ms = ctx->map_state;
	g3_enroll_environment *env = ctx->environment;
	report(offset_x, 0);
	report(offset_y, 0);
	report(quick_score, -1);

	// Extraction works on a copy that is freed at once; the caller's image is what gets buffered.
	auto *set = static_cast<qm_feature_set *>(KSAlloc(sizeof(qm_feature_set)));
	auto *copy = static_cast<uint8_t *>(KSAlloc(size_t(width) * size_t(height)));
	qm_option *qopt = qm_alloc_option();
	if (!set || !copy || !qopt) {
		KSFree(set);
		KSFree(copy);
		qm_free_option(qopt);
		return -1000;
	}
	std::memcpy(copy, image, size_t(width) * size_t(height));
	qopt->smoothing = 1;
	const int found = qm_extract(copy, width, height, set, qopt);
	KSFree(copy);
	G3_TRACE("993803==>%d", found);
	if (found < 0) {
		KSFree(set);
		qm_free_option(qopt);
		return -1000;
	}
	// The first image of a pass has nothing to match, so it becomes the reference and is buffered
	// at once. Only a non-negative result or -8 is stored as status.
	if (!env->quick_features) {
		env->quick_features = set;
		qm_free_option(qopt);
		++ms->movements;
		const int rc = appendImageToBuf(ctx, image, width, height);
		G3_TRACE("993806==>%d", rc);
		if (rc >= 0 || rc == -8)
			ms->status = rc;
		if (rc < 0) {
			*percentage = g_last_percentage;
			return rc;
		}
		return progress(ctx, width, height, 0, 0, percentage) == 0 ? rc : -1000;
	}
	qm_match_detail detail{};
	const int score = qm_match(set, env->quick_features, &detail, qopt);
	qm_free_option(qopt);
	KSFree(env->quick_features);
	env->quick_features = set;
	int dx = detail.dx, dy = detail.dy;
	// The orientation flags apply in order: flip y, flip x, then swap axes. Example: a match of
	// (2, 5) with flags 0 and 2 set becomes (2, -5), then (-5, 2).
	if (flags[0])
		dy = -dy;
	if (flags[1])
		dx = -dx;
	if (flags[2]) {
		const int t = dx;
		dx = dy;
		dy = t;
	}
	report(quick_score, score);
	// A low score still counts as a movement. The shake step replaces the untrusted offset only
	// once, after a feature sample armed it.
	if (score < kQuickScoreFloor) {
		++ms->movements;
		if (ms->first_shake) {
			ms->first_shake = 0;
			const int k = set->count < 0 ? 0 : set->count % 9;
			dx = kShakeX[k];
			dy = kShakeY[k];
		}
	} else if (dx == 0 && dy == 0) {
		*percentage = g_last_percentage;
		return 6;
	} else {
		++ms->movements;
	}
	report(offset_x, dx);
	report(offset_y, dy);
	// position_* is the travel since the last buffered image and is reset when one is buffered.
	// accumulated_* runs for the whole pass and feeds the repeat check.
	ms->position_x += dx;
	ms->position_y += dy;
	ms->accumulated_x += dx;
	ms->accumulated_y += dy;
	if (ctx->mode == 3)
		decideLanes(ctx, map_width, swipe_direction, dx, dy);
	if (redundantByOffset(ctx)) {
		*percentage = g_last_percentage;
		return 7;
	}

	const int h = std::abs(ms->position_x);
	const int g = std::abs(ms->position_y);
	bool paint = false;
	// paint means the image only updates progress; otherwise it is buffered. Example with flags[7]
	// = 10: travel (4, 6) only paints, while travel (12, 3) buffers the image and resets the
	// travel.
	if (ctx->mode == 3 && samplesTaken(ctx) >= ms->start_samples) {
		paint = true;
	} else if (score < kQuickScoreFloor || (ctx->mode == 3 && (std::abs(dx) > flags[7] || std::abs(dy) > flags[7]))) {
		++ms->skips;
		if (ctx->mode == 3)
			dx = dy = 3;
	} else if (flags[7] >= h && flags[7] >= g) {
		paint = true;
	}
	// The pass is too fast when skips per movement, in tenths, exceed flags[8]. Example: 5 skips
	// in 12 movements gives 50 / 12 = 4, which is above a limit of 3. This needs more than one
	// movement and is not raised after completion.
	if (flags[8] && ms->movements > 1 && flags[8] < ms->skips * 10 / ms->movements && ms->status != 2) {
		G3_TRACE("9938F07==>too fast");
		ms->status = -9;
		*percentage = g_last_percentage;
		return -9;
	}
	int result = 6;
	if (!paint) {
		G3_TRACE("9938FFF==>select");
		ms->position_x = ms->position_y = 0;
		result = appendImageToBuf(ctx, image, width, height);
		G3_TRACE("993805==>%d", result);
		if (result >= 0 || result == -8)
			ms->status = result;
		if (result < 0) {
			*percentage = g_last_percentage;
			return result;
		}
	}
	progress(ctx, width, height, dx, dy, percentage);
	return result;
}

// Turns the buffered samples into the enrolment environment.
int buildTemplate(g3_enroll_context *ctx)
{
	// Each buffered sample, raw or feature, becomes a feature that is added to the environment.
	// With flags[11], the first 50 also feed a chained environment whose result replaces the kept
	// template. The loop stops at the first error.
	g3_enroll_environment *env = ctx->environment;
	const uint8_t *flags = ctx->mode_flags;
	g3_enroll_environment *chained = flags[11] ? g3_enroll_init2() : nullptr;
	if (flags[11] && !chained)
		return -1000;
	const bool features = flags[3] == 1;
	const int count = features ? env->extra_image_count : env->image_count;
	int rc = 0;
	for (int i = 0; i < count && rc == 0; ++i) {
		FeatureHolder feature;
		if (features) {
			// The feature leaves the buffer for the holder, which frees it at the end of the
			// iteration.
			feature.f = env->extra_features[i];
			env->extra_features[i] = nullptr;
		} else {
			rc = zedi::extractFromPixels(env->sample_images[i], int(env->image_width), int(env->image_height),
						     &feature.f);
			if (rc != 0)
				break;
		}
		if (!feature.f || feature.f->keypoint_count < kMinKeypoints) {
			G3_TRACE("9938L05==>bad image");
			continue;
		}
		rc = duplicateCheck(ctx->check_duplicates, i, feature.f);
		if (rc != 0)
			break;
		int out = 0;
		const int savedMode = g_opt->opt_decision_mode;
		g_opt->opt_decision_mode = 0;
		const int admitted = entryServices().addFeature(feature.f, env, &out, g_opt);
		g_opt->opt_decision_mode = savedMode;
		// Only codes of -1000 or below stop the build; other results, negative ones included,
		// continue and may still be chained.
		if (admitted <= -1000)
			rc = admitted;
		else if (chained && i < kChainedSamples)
			g3_enroll_chain(feature.f, chained, g_opt);
	}
	// The buffered samples are used up, whatever the outcome.
	if (features) {
		// Entries already moved out were set to null, so only those the loop did not reach are
		// still owned here.
		for (int i = 0; i < count; ++i) {
			g3_free_features(env->extra_features[i]);
			env->extra_features[i] = nullptr;
		}
		env->extra_image_count = 0;
	} else {
		for (int i = 0; i < count; ++i) {
			KSFree(env->sample_images[i]);
			env->sample_images[i] = nullptr;
		}
		env->image_count = 0;
	}
	// The kept template is replaced only after a clean build; with status -8 it is cleared
	// instead.
	if (rc == 0 && chained && chained->result) {
		g3_free_enroll_feature(env->api_template);
		env->api_template = ctx->map_state->status == -8 ? nullptr : g3_clone_enroll_feature(chained->result);
	}
	if (chained) {
		g3_free_enroll_feature(chained->result);
		chained->result = nullptr;
		g3_free_enroll_environment(chained);
	}
	return rc;
}

// Ends a pass. It either rolls the map, remaining samples and percentage back to the last
// committed snapshot or commits them as the new snapshot, then clears the per-pass counters and
// builds the template. Returns 2 on completion, 5 for a normal pass, -9 for a committed pass that
// was too fast, -8 on rollback, or a build error.
int finishMap(g3_enroll_context *ctx, int width, int height, int *percentage)
{
	const uint8_t *flags = ctx->mode_flags;
	g3_map_state *ms = ctx->map_state;
	g3_enroll_environment *env = ctx->environment;
	g3_enroll_map *area = ms->area;
	G3_TRACE("993810==>");
	// Dropping the reference makes the next image start a new pass as a first image.
	KSFree(env->quick_features);
	env->quick_features = nullptr;
	// With flags[13], a pass of fewer than 25 movements turns boost on, and it is not cleared
	// here.
	if (flags[13] && ms->movements < 25) {
		ms->boost = 1;
		G3_TRACE("993811==>");
	}
	bool tooFast = false;
	if (ms->status == -9) {
		tooFast = flags[8] != 0;
	} else if (flags[8]) {
		if (ctx->mode == 3) {
			// In mode 3 a pass is too fast with at most 4 movements while the strip's y is still
			// more than one image length from the map's end. That length is the image width for
			// direction 1 and its height otherwise.
			const int direction = flags[4] == flags[5] ? 1 : 2;
			const int piece = direction == 1 ? width : height;
			tooFast = ms->movements <= 4 && area && area->position_y < area->height - piece;
			if (tooFast)
				G3_TRACE("993813==>too fast");
		} else {
			tooFast = ms->movements < 5;
			if (tooFast)
				G3_TRACE("993814==>too fast");
		}
	}
	// Rollback needs flags[9] for a too-fast pass or flags[10] for a redundant (-8) pass.
	const bool rollback = (tooFast && flags[9] == 1) || (ms->status == -8 && flags[10] == 1);
	const size_t plane = area ? size_t(area->width) * size_t(area->height) : 0;
	if (rollback) {
		if (area) {
			area->position_x = area->saved_position_x;
			area->position_y = area->saved_position_y;
			std::memcpy(area->map, area->backup, plane);
		}
		ctx->remaining_samples = ms->saved_remaining;
		g_last_percentage = ms->saved_percentage;
	} else {
		if (area) {
			area->saved_position_x = area->position_x;
			area->saved_position_y = area->position_y;
			std::memcpy(area->backup, area->map, plane);
		}
		ms->saved_remaining = ctx->remaining_samples;
		ms->saved_percentage = g_last_percentage;
	}
	G3_TRACE("9938H01==>%d", rollback ? 1 : 0);
	ms->movements = 0;
	ms->skips = 0;
	ms->redundancy_matches = 0;
	ms->redundancy_tests = 0;
	ms->history_count = 0;
	ms->accumulated_x = ms->accumulated_y = 0;
	std::memset(ms->history_x, 0, sizeof(ms->history_x));
	std::memset(ms->history_y, 0, sizeof(ms->history_y));
	if (rollback) {
		*percentage = g_last_percentage;
		return -8;
	}
	const int built = buildTemplate(ctx);
	if (built != 0)
		return built;
	*percentage = g_last_percentage;
	G3_TRACE("993816==>%d", *percentage);
	if (ms->status == 2) {
		*percentage = 100;
		g_g3_algo_api_state = G3_STATE_ENROLL_COMPLETE;
		G3_TRACE("993817==>done");
		return 2;
	}
	return tooFast ? -9 : 5;
}

} // namespace

namespace zedi {

void releaseMapArea(g3_map_state *state)
{
	if (!state || !state->area)
		return;
	KSFree(state->area);
	state->area = nullptr;
}

// Call with an image to map it, and with a null image to close a pass. The checks come in this
// order: environment present, samples left unless already complete, a valid lane count for mode 3.
// The area is allocated on first use with that call's map size, and later sizes are ignored.
int mapEnroll(const uint8_t *image, int width, int height, g3_enroll_context *context, int *percentage,
	      int map_width, int map_height, int *offset_x, int *offset_y, int *quick_score, int *swipe_direction,
	      int *add_result)
{
	(void)add_result;
	g3_map_state *ms = context->map_state;
	const uint8_t *flags = context->mode_flags;
	if (!context->environment)
		return -1000;
	if (context->remaining_samples <= 0 && ms->status != 2) {
		G3_TRACE("9938A02==>%d %d", context->remaining_samples, ms->status);
		return -3;
	}
	if (context->mode == 3 && !laneCountOk(flags[5]) && !laneCountOk(flags[6])) {
		G3_TRACE("9938AFF==>%d %d", flags[5], flags[6]);
		return -3;
	}
	if (!ms->area) {
		ms->area = allocArea(map_width, map_height);
		if (!ms->area)
			return -4;
		// start_samples is the remaining count when the map is created; mode 3 stops buffering
		// once that many samples are taken.
		ms->start_samples = context->remaining_samples;
		ms->start_samples_copy = context->remaining_samples;
	}
	// A null image skips the size check; width and height then serve only the mode-3 too-fast
	// test.
	if (!image)
		return finishMap(context, width, height, percentage);
	if (width <= 0 || height <= 0 || width > 1024 || height > 1024)
		return -1008;
	return mapImage(image, width, height, context, percentage, map_width, offset_x, offset_y, quick_score,
			swipe_direction);
}

} // namespace zedi
