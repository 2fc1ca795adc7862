// The quick matcher: Hessian corners of a sensor image with 126-bit
// box-comparison descriptors, matched by Hamming distance with an
// anchor-and-verify search; the same pass can grade ridge coverage and
// orientation consistency. Much cheaper than the full extraction; nothing
// here is stored.
#ifndef G3_QUICK_H
#define G3_QUICK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QM_MAX_FEATURES 100
#define QM_DESC_BYTES 16
#define QM_MAX_PAIRS 99

typedef struct qm_option {
	int32_t det_threshold;
	int32_t flat_threshold;
	int32_t write_back;
	int32_t with_coverage;
	int32_t smoothing; // 0 quick blur, 1 Gaussian
	int32_t min_margin;
	int32_t max_distance;
	int32_t stop_score;
	int32_t with_hog;
} qm_option;

#pragma pack(push, 1)
typedef struct qm_feature {
	int16_t x;
	int16_t y;
	uint8_t polarity;
	uint8_t desc[QM_DESC_BYTES];
	uint8_t spare;
} qm_feature;

typedef struct qm_feature_set {
	int32_t count;
	uint8_t coverage;
	uint8_t contrast;
	uint8_t hog_quality;
	uint8_t reserved;
	qm_feature entries[QM_MAX_FEATURES];
} qm_feature_set;

typedef struct qm_pair {
	uint8_t probe;
	uint8_t reference;
	uint8_t distance;
	uint8_t spare;
} qm_pair;

typedef struct qm_match_detail {
	int16_t count;
	int16_t dx; // reference minus probe
	int16_t dy;
	qm_pair pairs[QM_MAX_PAIRS];
} qm_match_detail;
#pragma pack(pop)

qm_option *qm_alloc_option(void);
void qm_free_option(qm_option *opt);

// image: width x height bytes, row by row; written to only with write_back.
// Result: the feature count, or -1 when the working matrix cannot be had.
int qm_extract(uint8_t *image, int width, int height, qm_feature_set *set, const qm_option *opt);
int qm_extract_partial(uint8_t *image, int width, int height, int crop_width, int crop_height, qm_feature_set *set,
		       const qm_option *opt);
// The same work; returns the coverage percentage instead.
int qm_extract_perc(uint8_t *image, int width, int height, qm_feature_set *set, const qm_option *opt);
int qm_extract_partial_perc(uint8_t *image, int width, int height, int crop_width, int crop_height,
			    qm_feature_set *set, const qm_option *opt);

// Score (0 when nothing matched); detail may be null.
int qm_match(const qm_feature_set *probe, const qm_feature_set *reference, qm_match_detail *detail,
	     const qm_option *opt);

// Copies the header and the used entries; returns the bytes copied.
int qm_copy_features(qm_feature_set *dst, const qm_feature_set *src);
qm_feature_set *qm_clone_features(const qm_feature_set *src);
// Index of the first pair whose probe (resp. reference) index is index, or -1.
int qm_find_matched_feat(int index, const qm_match_detail *detail);
int qm_find_matched_featv(int index, const qm_match_detail *detail);

// High minus low grey level at the 1/divisor quantiles; high and low may be null.
int hist_diff(const uint8_t *image, int width, int height, int divisor, int *high, int *low);

// Orientation consistency 0..255 of two derivative planes of w x h values.
int qty_by_hog(const int16_t *ix, const int16_t *iy, int w, int h);
// Appends one bit per pair i < j of values (1 when values[j] < values[i])
// from bit position *bit on; returns the new position.
int qm_binary_comparison(const int32_t *values, int count, uint8_t *desc, int bit);

#ifdef __cplusplus
}
#endif

#endif
