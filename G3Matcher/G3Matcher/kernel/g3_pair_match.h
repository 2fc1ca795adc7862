// State of one feature comparison shared by its two halves (C++ only,
// internal to the matcher).
#ifndef G3_PAIR_MATCH_H
#define G3_PAIR_MATCH_H

#include "g3_pair.h"
#include "g3_pair_list.h"
#include "g3_score.h"

namespace g3pair {

struct MatchCall {
	g3_feature *reference = nullptr;
	g3_feature *probe = nullptr;
	const g3_option *option = nullptr;
	int quick = 0;
	uint8_t *usedMap = nullptr;
	g3_extract_info *info = nullptr;
	g3_match_input *maps = nullptr;
	int words = 0;
	int scale = 0;
	int strict = 0;
	bool uniquenessOn = false;
	// Probe positions and angles before the probe was transformed.
	g3_saved_position *saved = nullptr;
	int mapWidth = 0;
	int mapHeight = 0;
	PairList main;
	PairList ambiguous;

	~MatchCall();
	int distance(const g3_keypoint *a, const g3_keypoint *b) const;
	int adjusted(int distance, const g3_keypoint *probe) const;
};

// Nearest non-revoked keypoint within squared distance r2 (of the same kind
// when sameKind); ties go to the smaller angle difference, then the later.
g3_keypoint *nearestKeypoint(const g3_feature *feature, const g3_keypoint *keypoint, int r2, bool sameKind,
			     int32_t *d2);

// A zeroed extract info, or null.
g3_extract_info *newExtractInfo();
// Makes the extract info ready for this probe (once per record); false when
// it cannot be used, which skips every re-description.
bool prepareExtractInfo(g3_extract_info *info, const g3_feature *probe, const g3_option *option);
// Clears the keypoint's descriptor and describes it at a whole-pixel
// position of the untransformed probe; false when it was revoked.
bool describeAt(g3_keypoint *keypoint, g3_extract_info *info, int32_t x, int32_t y, const g3_option *option);

// Second half, after a successful alignment with enough pairs. The extract
// info is made ready first when there is one; its descriptor steps are
// skipped when it cannot be. Returns the penalty (<= 0) of the second pass.
int32_t extendPairs(MatchCall &call);
// Drops pairs that repeat a reference position: 0 or -1000.
int dedupPairs(MatchCall &call);
// Pair scores plus penalty, with the used-map overlap accounting.
int32_t scorePairs(MatchCall &call, int32_t penalty);

} // namespace g3pair

#endif
