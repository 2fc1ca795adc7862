// A 16-bit matrix in one block: header, row table, rows.
#ifndef ZEDI_MATRIX16_H
#define ZEDI_MATRIX16_H
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct matrix16 {
    uint16_t width;
    uint16_t height;
    int16_t **rows;
} matrix16;

matrix16 *matrix16_create(int width, int height);
void matrix16_free(matrix16 *m);
void matrix16_sobel(const matrix16 *src, matrix16 *dx, matrix16 *dy);

#ifdef __cplusplus
}
#endif
#endif
