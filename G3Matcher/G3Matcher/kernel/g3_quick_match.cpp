/*
 * Compares two feature sets and returns an alignment score. qm_match fills a table of descriptor
 * bit distances between every used probe and reference entry. It keeps up to three probe entries
 * whose best reference match is both close and clearly ahead of the runner-up, and tries each as
 * an anchor that fixes a translation. Under that translation every other probe entry is looked up
 * among nearby reference entries, and the pairs found are scored and written to the detail record.
 * The remaining functions allocate options, copy feature sets and search the pairs of a detail
 * record.
 */
#include <cstring>

#include "g3_base.h"
#include "g3_quick.h"

namespace {

// qm_match uses these when no option record is given, and qm_alloc_option writes the same values.
constexpr int kDefaultMaxDistance = 22;
constexpr int kDefaultStopScore = 120;
constexpr int kDefaultMargin = 7;
constexpr int kAnchors = 3;
constexpr int kNear = 4;
// Each pair adds kPairBase minus its distance, so a pair under the default limit of 22 adds at
// least 19.
constexpr int kPairBase = 40;
// Both the best and the second-best search start at this value and only take strictly smaller
// distances, so an entry of the other polarity never counts as either.
constexpr uint8_t kPolarityMismatch = 255;

// Clamps the count to 0..QM_MAX_FEATURES so an out-of-range count cannot index past the entries.
int usedCount(const qm_feature_set *set)
{
	if (set->count < 0)
		return 0;
	return set->count > QM_MAX_FEATURES ? QM_MAX_FEATURES : set->count;
}

uint8_t descriptorDistance(const qm_feature &a, const qm_feature &b)
{
	if (a.polarity != b.polarity)
		return kPolarityMismatch;
	// Counts the set bits of the XOR over all descriptor bytes and truncates the sum to a byte.
	int bits = 0;
	for (int i = 0; i < QM_DESC_BYTES; ++i)
		bits += __builtin_popcount(unsigned(a.desc[i] ^ b.desc[i]));
	return uint8_t(bits);
}

struct Anchor {
	int probe;
	int reference;
	int distance;
};

// Index of the first reference entry near probe entry p once the reference
// is moved by (-dx, -dy); the search relies on ascending y in the reference.
int nearReference(const qm_feature &p, const qm_feature_set *ref, int refCount, int dx, int dy)
{
	// Entries are sorted by y, so the scan skips entries whose shifted y is under p.y - 4 and
	// stops at the first one over p.y + 4. A hit needs |ddx| of at most 4 and ddx² + ddy² under
	// 10: (3, 0) gives 9 and matches, while (3, 1) gives 10 and does not.
	for (int j = 0; j < refCount; ++j) {
		const int ry = ref->entries[j].y - dy;
		if (ry < p.y - kNear)
			continue;
		if (ry > p.y + kNear)
			break;
		const int ddx = ref->entries[j].x - dx - p.x;
		const int ddy = ry - p.y;
		if (ddx <= kNear && ddx >= -kNear && ddx * ddx + ddy * ddy < 10)
			return j;
	}
	return -1;
}

} // namespace

extern "C" {

qm_option *qm_alloc_option(void)
{
	qm_option *opt = static_cast<qm_option *>(KSAlloc(sizeof(qm_option)));
	if (!opt)
		return nullptr;
	opt->det_threshold = 50;
	opt->flat_threshold = 16;
	opt->min_margin = kDefaultMargin;
	opt->max_distance = kDefaultMaxDistance;
	opt->stop_score = kDefaultStopScore;
	return opt;
}

void qm_free_option(qm_option *opt)
{
	KSFree(opt);
}

int qm_match(const qm_feature_set *probe, const qm_feature_set *reference, qm_match_detail *detail,
	     const qm_option *opt)
{
	// With no detail given, results go to a local record so the code below can always write
	// through detail.
	qm_match_detail scratch;
	if (!detail)
		detail = &scratch;
	detail->count = 0;
	detail->dx = 0;
	detail->dy = 0;
	if (!probe || !reference)
		return 0;
	const int maxDistance = opt ? opt->max_distance : kDefaultMaxDistance;
	const int stopScore = opt ? opt->stop_score : kDefaultStopScore;
	const int margin = opt ? opt->min_margin : kDefaultMargin;
	const int np = usedCount(probe);
	const int nr = usedCount(reference);

	// Only the np × nr corner of this table of at most 100 × 100 bytes is filled and read.
	static_assert(QM_MAX_FEATURES <= 100, "the distance table is sized for 100 entries");
	uint8_t table[QM_MAX_FEATURES][QM_MAX_FEATURES];
	for (int i = 0; i < np; ++i)
		for (int j = 0; j < nr; ++j)
			table[i][j] = descriptorDistance(probe->entries[i], reference->entries[j]);

	Anchor held[kAnchors];
	int heldCount = 0;
	for (int i = 0; i < np; ++i) {
		// When there is one reference entry, second stays 255, so the margin test passes whenever
		// best is under the limit.
		int best = 255, second = 255, bestIndex = -1;
		for (int j = 0; j < nr; ++j) {
			const int d = table[i][j];
			if (d < best) {
				second = best;
				best = d;
				bestIndex = j;
			} else if (d < second) {
				second = d;
			}
		}
		// With the defaults, best 10 and second 15 is dropped because the gap of 5 is under 7,
		// while best 10 and second 20 is kept.
		if (bestIndex < 0 || best >= maxDistance || second - best < margin)
			continue;
		// held stays sorted by ascending distance, and a newcomer goes after entries with an equal
		// distance. Take {3, 5, 9}: a new best of 4 lands at index 1 and the 9 is dropped, giving
		// {3, 4, 5}. A new best of 9 reaches at = 3 and is discarded.
		int at = 0;
		while (at < heldCount && held[at].distance <= best)
			++at;
		if (at >= kAnchors)
			continue;
		const int keep = heldCount < kAnchors ? heldCount : kAnchors - 1;
		for (int k = keep; k > at; --k)
			held[k] = held[k - 1];
		held[at] = { i, bestIndex, best };
		if (heldCount < kAnchors)
			++heldCount;
	}

	qm_match_detail current;
	int bestScore = 0;
	for (int a = 0; a < heldCount; ++a) {
		const qm_feature &pa = probe->entries[held[a].probe];
		const qm_feature &ra = reference->entries[held[a].reference];
		const int dx = ra.x - pa.x;
		const int dy = ra.y - pa.y;
		current.count = 0;
		current.dx = int16_t(dx);
		current.dy = int16_t(dy);
		int score = 0;
		// The anchor itself is never paired, and pairing stops at QM_MAX_PAIRS. Indices are stored
		// as bytes, and the static_assert keeps them under 100.
		for (int k = 0; k < np && current.count < QM_MAX_PAIRS; ++k) {
			if (k == held[a].probe)
				continue;
			const int j = nearReference(probe->entries[k], reference, nr, dx, dy);
			if (j < 0 || table[k][j] >= maxDistance)
				continue;
			current.pairs[current.count++] = { uint8_t(k), uint8_t(j), table[k][j], 0 };
			// For example, five pairs at distance 10 score 5 × 30 = 150, which reaches the default
			// stop score of 120.
			score += kPairBase - table[k][j];
		}
		// The first anchor to reach stopScore ends the search and returns its pairs. Otherwise the
		// pairs of the best-scoring anchor so far are kept.
		if (score >= stopScore) {
			std::memcpy(detail, &current, size_t(current.count) * sizeof(qm_pair) + 6);
			return score;
		}
		if (score > bestScore) {
			bestScore = score;
			std::memcpy(detail, &current, size_t(current.count) * sizeof(qm_pair) + 6);
		}
	}
	// If no anchor scores above 0, the detail reports no pairs and no offset.
	if (bestScore == 0) {
		detail->count = 0;
		detail->dx = 0;
		detail->dy = 0;
	}
	return bestScore;
}

int qm_copy_features(qm_feature_set *dst, const qm_feature_set *src)
{
	if (!dst || !src)
		return 0;
	// Copies the header up to the entries plus only the used entries, and returns that byte count.
	// memmove lets dst and src overlap.
	const size_t bytes = offsetof(qm_feature_set, entries) + size_t(usedCount(src)) * sizeof(qm_feature);
	std::memmove(dst, src, bytes);
	return int(bytes);
}

qm_feature_set *qm_clone_features(const qm_feature_set *src)
{
	if (!src)
		return nullptr;
	// The copy has room for QM_MAX_FEATURES entries, but only the used ones are written.
	qm_feature_set *copy = static_cast<qm_feature_set *>(KSAlloc(sizeof(qm_feature_set)));
	if (copy)
		qm_copy_features(copy, src);
	return copy;
}

// Returns the index of the first pair whose probe index equals index, or -1.
int qm_find_matched_feat(int index, const qm_match_detail *detail)
{
	if (!detail)
		return -1;
	for (int i = 0; i < detail->count && i < QM_MAX_PAIRS; ++i)
		if (detail->pairs[i].probe == index)
			return i;
	return -1;
}

// Returns the index of the first pair whose reference index equals index, or -1.
int qm_find_matched_featv(int index, const qm_match_detail *detail)
{
	if (!detail)
		return -1;
	for (int i = 0; i < detail->count && i < QM_MAX_PAIRS; ++i)
		if (detail->pairs[i].reference == index)
			return i;
	return -1;
}

} // extern "C"
