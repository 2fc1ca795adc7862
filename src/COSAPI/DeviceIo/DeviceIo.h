/* The I/O layer's entry: device-kind registry and dispatcher, and the
 * records shared by every transport. */
#ifndef COSAPI_DEVICEIO_DEVICEIO_H
#define COSAPI_DEVICEIO_DEVICEIO_H

#include <stddef.h>
#include <stdint.h>

#include "COSAPI/DeviceIo/DeviceIoRet.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DEVIO_PATH_SIZE 512
#define DEVIO_REGISTRY_SLOTS 128

/* Serial line settings, applied by the serial transport's Connect. */
typedef struct _deviceSerialPortInfo {
	uint32_t baudRate;
	uint8_t flowControl; /* 0 none, 1 RTS/CTS, 2 software */
	uint8_t dataBits;    /* 0..3 for 5..8 bits */
	uint8_t parity;      /* 1 odd, 2 even, other none */
	uint8_t stopBits;    /* 1 two, other one */
} _deviceSerialPortInfo;

/* Transfer modes of SendCmd. */
#define DEVIO_MODE_WRITE_ONLY 1u
#define DEVIO_MODE_READ_ONLY  2u

/* Per-call parameters of Connect, SendCmd, DisConnect and Reset. */
typedef struct _deviceContext {
	uint32_t mode;   /* 1 write only, 2 read only, other write then read */
	uint32_t option; /* transport option, e.g. 8: USB autosuspend monitor */
	uint64_t value;  /* the option's argument (often a pointer) */
	uint8_t flag;
	_deviceSerialPortInfo serial;
	uint8_t hasTimeout;
	uint64_t timeout; /* milliseconds, when hasTimeout is non-zero */
	uint8_t flag2;
	uint8_t hasLun;
	uint32_t lun;
	uint8_t extra[16];
} _deviceContext;

typedef DeviceIoRet (*DevEnumDeviceFunc)(void *ctx, char *paths, size_t *length, size_t *count);
typedef DeviceIoRet (*DevConnectFunc)(const char *path, _deviceContext *ctx, void **transport);
typedef DeviceIoRet (*DevDisConnectFunc)(void *transport, _deviceContext *ctx);
typedef DeviceIoRet (*DevSendCmdFunc)(void *transport, _deviceContext *ctx,
				      const unsigned char *request, size_t requestLength,
				      unsigned char *reply, size_t *replyLength);
typedef DeviceIoRet (*DevResetFunc)(void *transport, _deviceContext *ctx,
				    unsigned char *reply, size_t *replyLength);

/* One device kind's entry points; a null entry means the operation does
 * not exist for the kind. */
typedef struct DevFuncList {
	DevEnumDeviceFunc EnumDevice;
	DevConnectFunc Connect;
	DevDisConnectFunc DisConnect;
	DevSendCmdFunc SendCmd;
	DevResetFunc Reset;
} DevFuncList;

typedef struct DevEnumRecord {
	uint32_t devType;
	char path[DEVIO_PATH_SIZE];
} DevEnumRecord;

typedef struct DevHandle {
	uint32_t devType;
	void *transportHandle;
	const DevFuncList *funcs;
} DevHandle;

DeviceIoRet DeviceIo_EnumDevice_Ex(void *ctx, DevEnumRecord *records, size_t *count);
DeviceIoRet DeviceIo_Connect_Ex(const DevEnumRecord *record, _deviceContext *ctx,
				DevHandle **handle);
DeviceIoRet DeviceIo_DisConnect_Ex(DevHandle *handle, _deviceContext *ctx);
DeviceIoRet DeviceIo_SendCmd_Ex(DevHandle *handle, _deviceContext *ctx,
				const unsigned char *request, size_t requestLength,
				unsigned char *reply, size_t *replyLength);
DeviceIoRet DeviceIo_Reset_Ex(DevHandle *handle, _deviceContext *ctx, unsigned char *reply,
			      size_t *replyLength);

DeviceIoRet DeviceIo_AddUserDeviceType(uint32_t code, const DevFuncList *funcs);
DeviceIoRet DeviceIo_GetUserDevFuncList(uint32_t code, DevFuncList *out);
DeviceIoRet DeviceIo_DeleteUserDeviceType(uint32_t code);

#ifdef __cplusplus
}
#endif

#endif
