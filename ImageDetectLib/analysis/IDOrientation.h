// Ridge orientation and coherence from second moments of grey-level
// gradients, per 16 x 16 block and per pixel; marking of incoherent areas,
// smoothing along the ridges and repair of single points along them.
#ifndef IMAGEDETECT_IDORIENTATION_H
#define IMAGEDETECT_IDORIENTATION_H
#include <stdint.h>

#include "core/IDImage.h"

#ifdef __cplusplus
extern "C" {
#endif

// One directional smoothing record per orientation code.
typedef struct IDFilterRecord {
	int32_t centre;
	int32_t taps;
	int32_t dy[18];
	int32_t dx[18];
	int32_t weight[18];
} IDFilterRecord;

extern const IDFilterRecord *const idFilter;  // 120 records
extern const uint8_t IDBO_WGT[8][8];

// Orientation code 0..119 of the moments A (xx), B (yy), D (xy).
int IDOrientCode(int64_t a, int64_t b, int64_t d);

void IDComputeBlockedOrientImage(int width, int height, const uint8_t *const *image, int bw, int bh,
				 IDByteImage orient, IDByteImage coherence, int energyThreshold);
int IDComputeBlockedBadArea(int bw, int bh, IDByteImage bad, const uint8_t *const *coherence, int threshold);
void IDComputeOrientImage(int width, int height, const uint8_t *const *image, IDByteImage orient,
			  IDIntImage coherence, int radius, int energyThreshold);
int IDComputeBadArea(int width, int height, IDByteImage orient, const int32_t *const *coherence, int radius,
		     int threshold);
void IDOrientSmoothImage(int width, int height, IDByteImage image, const uint8_t *const *orient);
int IDComputeBadPointOrientImage(const uint8_t *image, const uint8_t *mask, int x, int y, int width, int height,
				 int window);
int IDFixByDir(const uint8_t *imageRow, const uint8_t *maskRow, int width, int height, int x, int y, int direction);
int IDcount_dir(const int32_t histogram[120], int window, int *index);
int idcount_dir(const int32_t histogram[120], int window);

#ifdef __cplusplus
}
#endif
#endif
