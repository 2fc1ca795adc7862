// Integer square roots and the constant tables of the orientation code.
#ifndef IMAGEDETECT_IDSQRT_H
#define IMAGEDETECT_IDSQRT_H
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

extern const uint8_t *const IDSqrt8;   // 256 entries
extern const uint8_t *const IDSqrt10;  // 48
extern const uint8_t *const IDSqrt12;  // 96
extern const uint8_t *const IDSqrt14;  // 192
extern const uint8_t *const IDSqrt16;  // 384
extern const int32_t MUL_TBL_2E16[5];
extern const uint8_t *const ATAN128X8_IDisfp;  // 129 entries

// Nearest integer to sqrt(x) for 0 <= x < 2^20 (and < 2^24); outside that
// range 0 is returned instead of reading past the scale table.
int IDsqrt_2e10(int32_t x);
int IDsqrt_2e12(int32_t x);
// floor(sqrt(x)).
uint32_t isqrt(uint32_t x);
int64_t isqrt_v2(int64_t x);

#ifdef __cplusplus
}
#endif
#endif
