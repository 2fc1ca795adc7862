// What the kernel uses of the algorithm's base helpers: the zero-filling
// allocator, byte images, the trace output and the learned networks.
#ifndef G3_BASE_H
#define G3_BASE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void *KSAlloc(size_t size);
void *KSCAlloc(size_t count, size_t size);
void KSFree(void *block);
uint8_t **G3AllocByteImage(int width, int height);
uint8_t **G3CAllocByteImage(int width, int height);
void G3FreeImage(void *image);
void output_log(uint32_t level, const char *tag, const char *file, const char *function, int line,
		const char *format, ...) __attribute__((format(printf, 6, 7)));

struct g3_match_maps;
struct ml_weight_table;
// The learned networks that sensor types select through the option record.
int IMLmatch_predict_RE528_50x10(const struct g3_match_maps *maps, int width, int height,
				 const struct ml_weight_table *weights);
int IMLmatch_predict_DU523_55x10(const struct g3_match_maps *maps, int width, int height,
				 const struct ml_weight_table *weights);
int IMLmatch_predict_RO616_45x8(const struct g3_match_maps *maps, int width, int height,
				const struct ml_weight_table *weights);
int IMLmatch_predict_ZE617_42x9(const struct g3_match_maps *maps, int width, int height,
				const struct ml_weight_table *weights);
int IMLmatch_predict_RA525_dist486(const struct g3_match_maps *maps, int width, int height,
				   const struct ml_weight_table *weights);
int IMLmatch_predict_RA525_17x17_dist486(const struct g3_match_maps *maps, int width, int height,
					 const struct ml_weight_table *weights);
int IMLDescriptor_ZE617_18x18(const uint8_t *patch, int side, const struct ml_weight_table *weights,
			      uint8_t *out, uint8_t *work);

#ifdef __cplusplus
}
#endif

#endif
