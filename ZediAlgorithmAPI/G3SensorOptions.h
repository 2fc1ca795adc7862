// Sensor models and the checks the option record must pass before a stage
// that depends on it runs.
#ifndef ZEDI_G3_SENSOR_OPTIONS_H
#define ZEDI_G3_SENSOR_OPTIONS_H

#include "g3_option.h"

#ifdef __cplusplus
extern "C" {
#endif

// Model name of a sensor type; "Unknow" outside the table.
const char *g3_sensor_model_name(int type);
// 0 when extraction can run on this record; -1028 when a learned descriptor
// is configured without its function or weight table.
int g3_option_extraction_ready(const g3_option *opt);

#ifdef __cplusplus
}
#endif

#endif
