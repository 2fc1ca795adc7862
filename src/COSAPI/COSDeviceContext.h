/* The caller's per-connection device context: the fields of the I/O
 * layer's _deviceContext in the same order and widths. */
#ifndef COSAPI_COSDEVICECONTEXT_H
#define COSAPI_COSDEVICECONTEXT_H

#include <stdint.h>

#include "COSAPI/DeviceIo/DeviceIo.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _cosDeviceContext {
	uint32_t mode;
	uint32_t option;
	uint64_t value;
	uint8_t flag;
	_deviceSerialPortInfo serial;
	uint8_t hasTimeout;
	uint64_t timeout;
	uint8_t flag2;
	uint8_t hasLun;
	uint32_t lun;
	uint8_t extra[16];
} _cosDeviceContext;

#ifdef __cplusplus
}
#endif

#endif
