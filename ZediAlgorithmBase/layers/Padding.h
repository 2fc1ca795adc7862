/*
 * Declares the border-copying helpers: the single-plane ones return a new buffer, and the
 * multiple-plane ones fill or compact caller buffers.
 */
#ifndef ZEDI_PADDING_H
#define ZEDI_PADDING_H
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int32_t *dl_create_padding(const int32_t *plane, int w, int h);
int32_t *dl_create_padding_flexible(const int32_t *plane, int w, int h, int top, int bottom, int left, int right);
void dl_create_multiple_padding(const int32_t *src, int32_t *dst, int planes, int w, int h, int pad);
void dl_create_multiple_padding_s16(const int16_t *src, int16_t *dst, int planes, int w, int h, int pad);
void dl_shrink_multiple_padding(int32_t *map, int planes, int w, int h, int pad);

#ifdef __cplusplus
}
#endif
#endif
