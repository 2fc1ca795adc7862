// The decision data carried across processes (seven policy words and the
// order in which enrolled fingers are compared) as a 64-byte encrypted
// blob, and the optional per-finger queues of recent probes.
#ifndef ZEDI_G3_DECISION_DATA_H
#define ZEDI_G3_DECISION_DATA_H

#include <stdint.h>

#include "g3_feature.h"

#ifdef __cplusplus
extern "C" {
#endif

#define G3_DECISION_DATA_BYTES 64
#define G3_QUEUE_DEPTH 8

typedef struct g3_verify_queue {
	int32_t count;
	g3_feature **features;
} g3_verify_queue;

int g3_decrypt_decision_data(const uint8_t *blob, int length);
int g3_encrypt_decision_data(uint8_t *buffer, int length);
// 1 when candidate is a permutation of current, else 0.
int check_match_idx_array(const int32_t *candidate, const int32_t *current);
void SortMatchingIndex(int32_t *order, int count, int finger);
// Copies the comparison order for count templates into order; an order in
// force whose first count entries are not a permutation of 0..count-1 is
// reset to 0, 1, 2, 3, 4 first. Returns 1 when it was reset.
int g3_verification_order(int count, int32_t *order);

g3_verify_queue *alloc_queue_list(void);
void free_queue_list(g3_verify_queue *list);
int add_queue(g3_verify_queue *queue, const g3_feature *feature);
int clean_queue(g3_verify_queue *queue);
// Compares copies of the probe with the queued features of finger 0 to 4 in
// turn under the live options; the first score of 400 or more goes out with
// its finger. Outputs untouched when none reaches 400. -1028 for a null
// probe, -1009 when a copy cannot be made, else 0.
int queue_match(const g3_feature *probe, int32_t *finger, int32_t *score);

#ifdef __cplusplus
}
#endif

#endif
