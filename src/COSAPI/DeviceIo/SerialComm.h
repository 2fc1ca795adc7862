/* Serial port transport: the serial device kind's entry points. */
#ifndef COSAPI_DEVICEIO_SERIALCOMM_H
#define COSAPI_DEVICEIO_SERIALCOMM_H

#include "COSAPI/DeviceIo/DeviceIo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Device node paths of the serial ports, each NUL-ended, plus a final NUL;
 * *length is the buffer's capacity on entry and the bytes needed on return. */
DeviceIoRet SerialComm_EnumDevice_Ex(void *ctx, char *paths, size_t *length, size_t *count);
/* Opens the node and sets the line from ctx->serial (115200 8N1 without
 * flow control when ctx is null). */
DeviceIoRet SerialComm_Connect_Ex(const char *path, _deviceContext *ctx, void **transport);
DeviceIoRet SerialComm_DisConnect_Ex(void *transport, _deviceContext *ctx);
/* One direction per call: mode 1 writes the request, mode 2 reads exactly
 * *replyLength bytes within the context's time-out. At most 102400 bytes. */
DeviceIoRet SerialComm_SendCmd_Ex(void *transport, _deviceContext *ctx,
				  const unsigned char *request, size_t requestLength,
				  unsigned char *reply, size_t *replyLength);
/* Nothing to reset on a serial line. */
DeviceIoRet SerialComm_Reset_Ex(void *transport, _deviceContext *ctx, unsigned char *reply,
				size_t *replyLength);

#ifdef __cplusplus
}
#endif

#endif
