// Numbered trace lines of the algorithm's entry functions.
#ifndef ZEDI_G3_ALGO_TRACE_H
#define ZEDI_G3_ALGO_TRACE_H

#include "g3_base.h"

#define G3_LOG_TAG "DUD-URAVERO"
#define G3_SOURCE "ZediG3AlgorithmAPI"

// Three log levels: 3 for traces, 4 for information and 6 for failures. Each line carries the
// calling function and the source line.
#define G3_TRACE(...) output_log(3, G3_LOG_TAG, G3_SOURCE, __func__, __LINE__, __VA_ARGS__)
#define G3_INFO(...) output_log(4, G3_LOG_TAG, G3_SOURCE, __func__, __LINE__, __VA_ARGS__)
#define G3_FAIL(...) output_log(6, G3_LOG_TAG, G3_SOURCE, __func__, __LINE__, __VA_ARGS__)

#endif
