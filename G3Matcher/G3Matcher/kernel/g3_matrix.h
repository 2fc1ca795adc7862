// The int32 image matrix: head, row table and rows in one block, rows
// contiguous, so rows[0] addresses all width x height values.
#ifndef G3_MATRIX_H
#define G3_MATRIX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// rows[y][x] is column x of row y; the block comes from matrix_alloc and goes back through
// matrix_free.
typedef struct g3_matrix {
	int32_t width;
	int32_t height;
	// Points into the same block, at a table of height row pointers.
	int32_t **rows;
} g3_matrix;

// Border modes of matrix_copy_make_border: replicate clamps to the edge, mirror reflects without
// repeating the edge row or column, and any other value leaves the border unfilled.
enum {
	G3_BORDER_REPLICATE = 0,
	G3_BORDER_MIRROR = 4,
};

// matrix_create returns exactly what matrix_alloc does.
g3_matrix *matrix_alloc(int width, int height);
g3_matrix *matrix_create(int width, int height);
void matrix_free(g3_matrix *m);
g3_matrix *matrix_clone(const g3_matrix *m);
void matrix_copy(g3_matrix *dst, const g3_matrix *src);
void matrix_copy_partial(const g3_matrix *src, int x, int y, g3_matrix *dst);
void matrix_paste(g3_matrix *dst, int x, int y, const g3_matrix *src);
void matrix_horizontal_flip(g3_matrix *m);
void matrix_vertical_flip(g3_matrix *m);
void matrix_fill_value(g3_matrix *m, int32_t v);
int matrix_in_range(const g3_matrix *m, int x, int y);
g3_matrix *matrix_copy_make_border(const g3_matrix *m, int bx, int by, int mode);
int32_t matrix_max(const g3_matrix *m);
int32_t matrix_min(const g3_matrix *m);
void matrix_normalize(g3_matrix *m);
void matrix_average(const g3_matrix *src, g3_matrix *dst, int r);
void matrix_quick_blur(const g3_matrix *src, g3_matrix *dst);
void matrix_resize(const g3_matrix *src, g3_matrix *dst);

#ifdef __cplusplus
}
#endif

#endif
