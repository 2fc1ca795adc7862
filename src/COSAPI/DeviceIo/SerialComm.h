/* Serial port transport: the serial device kind's entry points. */
#ifndef COSAPI_DEVICEIO_SERIALCOMM_H
#define COSAPI_DEVICEIO_SERIALCOMM_H

#include "COSAPI/DeviceIo/DeviceIo.h"

#ifdef __cplusplus
extern "C" {
#endif

DeviceIoRet SerialComm_EnumDevice_Ex(void *ctx, char *paths, size_t *length, size_t *count);
DeviceIoRet SerialComm_Connect_Ex(const char *path, _deviceContext *ctx, void **transport);
DeviceIoRet SerialComm_DisConnect_Ex(void *transport, _deviceContext *ctx);
DeviceIoRet SerialComm_SendCmd_Ex(void *transport, _deviceContext *ctx,
				  const unsigned char *request, size_t requestLength,
				  unsigned char *reply, size_t *replyLength);
DeviceIoRet SerialComm_Reset_Ex(void *transport, _deviceContext *ctx, unsigned char *reply,
				size_t *replyLength);

#ifdef __cplusplus
}
#endif

#endif
