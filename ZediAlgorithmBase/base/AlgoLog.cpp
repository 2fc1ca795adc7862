/*
 * Formats log messages into a fixed buffer and prints them to standard output with file, function
 * and line, marking error-level lines. Messages below the global threshold are dropped.
 */
#include "AlgoLog.h"

#include <cstdarg>
#include <cstdio>

extern "C" {

uint32_t g_log_level = 4;

void output_log(uint32_t level, const char *, const char *file, const char *function, int line,
                const char *format, ...)
{
    // With the default 4, INFO (4) and ERROR (6) print but TRACE (3) does not.
    if (format == nullptr || level < g_log_level)
        return;
    char message[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    const char *f = file ? file : "";
    const char *fn = function ? function : "";
    if (level == ALGO_LOG_ERROR)
        std::printf("ERROR !! [%s] [%s:%d] %s \n", f, fn, line, message);
    else
        std::printf("[%s] [%s:%d] %s \n", f, fn, line, message);
    std::fflush(stdout);
}

void set_debug_level(uint32_t level)
{
    // Logged at error level so the change shows whatever the old threshold was.
    output_log(ALGO_LOG_ERROR, "LOG", "", "", 0, "set_debug_level %d -> %d", (int)g_log_level, (int)level);
    g_log_level = level;
}

}
