// The host algorithm's own trace output (standard output, not syslog).
#ifndef ZEDI_ALGOLOG_H
#define ZEDI_ALGOLOG_H
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ALGO_LOG_TAG "DUD-URAVERO"
// Higher numbers are more severe. output_log prints only levels at or above g_log_level.
#define ALGO_LOG_TRACE 3u
#define ALGO_LOG_INFO 4u
#define ALGO_LOG_ERROR 6u

extern uint32_t g_log_level;

// The tag is accepted but never printed. format is argument 6 for printf-style checking.
void output_log(uint32_t level, const char *tag, const char *file, const char *function, int line,
                const char *format, ...) __attribute__((format(printf, 6, 7)));
void set_debug_level(uint32_t level);

#ifdef __cplusplus
}
#endif
#endif
