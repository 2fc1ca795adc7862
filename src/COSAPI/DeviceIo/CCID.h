/* CCID reader transport: USB smart-card readers (interface class 0x0B),
 * each exchange one CCID bulk message. Two device kinds share connect,
 * disconnect, send and reset: the common reader (code 13) and the loader
 * of a THM secure-chip family (code 52).
 *
 * Paths are "%04x:%04x:%02x:%s": bus, address, interface number and the
 * interface string; connect compares them up to the third colon. Reset
 * powers the card on and returns its ATR; send carries a command APDU in
 * an XfrBlock and returns the response APDU; disconnect powers the card
 * off. Each open reader reports slot changes of its interrupt endpoint on
 * standard output from a thread of its own. */
#ifndef COSAPI_DEVICEIO_CCID_H
#define COSAPI_DEVICEIO_CCID_H

#include "COSAPI/DeviceIo/DeviceIo.h"

#ifdef __cplusplus
extern "C" {
#endif

DeviceIoRet CCID_EnumDevice_Ex(void *ctx, char *paths, size_t *length, size_t *count);
DeviceIoRet CCID_EnumDevice_THMLoader_Ex(void *ctx, char *paths, size_t *length, size_t *count);
DeviceIoRet CCID_Connect_Ex(const char *path, _deviceContext *ctx, void **reader);
DeviceIoRet CCID_DisConnect_Ex(void *reader, _deviceContext *ctx);
/* Any non-zero ctx->option is refused with CALL_NOT_SUPPORTED. */
DeviceIoRet CCID_SendCmd_Ex(void *reader, _deviceContext *ctx, const unsigned char *apdu,
			    size_t apduLength, unsigned char *reply, size_t *replyLength);
/* A null ATR buffer asks for the ATR's length. */
DeviceIoRet CCID_Reset_Ex(void *reader, _deviceContext *ctx, unsigned char *atr,
			  size_t *atrLength);

/* Common enumerator: the paths of every CCID interface of the present
 * devices whose (vendor, product) is one of the pairs, each ended by a NUL,
 * plus one NUL after the last. kindCodes and ctx are not consulted. */
DeviceIoRet CCID_Inner_EnumDevice_Ex(const uint16_t *vendorIds, const uint16_t *productIds,
				     const uint32_t *kindCodes, size_t pairs, void *ctx,
				     char *buffer, size_t *length, size_t *count);
/* libusb result to DeviceIoRet. */
DeviceIoRet CCID_Inner_Ret_Libusb2DeviceIo(int libusbResult);

extern const DevFuncList g_CCID_FuncList;
extern const DevFuncList g_CCID_THMLoader_FuncList;

#ifdef __cplusplus
}
#endif

#endif
