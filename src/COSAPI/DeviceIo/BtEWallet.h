/* Bluetooth e-wallet transport. Its three device kinds (common, keyboard,
 * printer) exist in the registry, but the transport itself is not built:
 * every entry point answers CALL_NOT_SUPPORTED and touches nothing, so no
 * Bluetooth device is ever enumerated or connected. The framing of its
 * encrypted data (a length-prefixed, padded block under AES-256-CBC) is
 * here for when it is. */
#ifndef COSAPI_DEVICEIO_BTEWALLET_H
#define COSAPI_DEVICEIO_BTEWALLET_H

#include "COSAPI/DeviceIo/DeviceIo.h"

#ifdef __cplusplus
extern "C" {
#endif

DeviceIoRet BtEWallet_EnumDevice_Common_Ex(void *ctx, char *paths, size_t *length,
					   size_t *count);
DeviceIoRet BtEWallet_EnumDevice_Keyboard_Ex(void *ctx, char *paths, size_t *length,
					     size_t *count);
DeviceIoRet BtEWallet_EnumDevice_Printer_Ex(void *ctx, char *paths, size_t *length,
					    size_t *count);
DeviceIoRet BtEWallet_Connect_Ex(const char *path, _deviceContext *ctx, void **device);
DeviceIoRet BtEWallet_Connect_Printer_Ex(const char *path, _deviceContext *ctx, void **device);
DeviceIoRet BtEWallet_DisConnect_Ex(void *device, _deviceContext *ctx);
DeviceIoRet BtEWallet_SendCmd_Ex(void *device, _deviceContext *ctx, const unsigned char *input,
				 size_t inputLength, unsigned char *output, size_t *outputLength);
DeviceIoRet BtEWallet_Reset_Ex(void *device, _deviceContext *ctx, unsigned char *reply,
			       size_t *replyLength);

/* Common steps of the enumerators and of connect. */
DeviceIoRet BtEWallet_Inner_EnumDevice_Ex(const char *nameFilter, uint32_t kindCode, void *ctx,
					  char *paths, size_t *length, size_t *count);
DeviceIoRet BtEWallet_Inner_Connect_Ex(const char *path, _deviceContext *ctx, void **device,
				       const char *serviceUuid, const char *characteristic1Uuid,
				       const char *characteristic2Uuid);

/* One encrypted block: the big-endian payload length, the payload and
 * padding to whole 16-byte blocks (each padding byte holds the padding's
 * length), encrypted with AES-256-CBC under a 32-byte key and a 16-byte IV.
 * A null output asks for the block's length; a short one gives
 * BUFFER_TOO_SMALL with the length written back. */
DeviceIoRet BtEWallet_Inner_SendData_Encrypt(const unsigned char *key, size_t keyLength,
					     const unsigned char *iv, size_t ivLength,
					     const unsigned char *payload, size_t payloadLength,
					     unsigned char *output, size_t *outputLength);
/* Decrypts and unframes one block. A null payload buffer asks for the
 * payload's length; a short one gives BUFFER_TOO_SMALL. The length is
 * written back in every case that gets that far. */
DeviceIoRet BtEWallet_Inner_ReceiveData_Decrypt(const unsigned char *key, size_t keyLength,
						const unsigned char *iv, size_t ivLength,
						const unsigned char *block, size_t blockLength,
						unsigned char *payload, size_t *payloadLength);

extern const DevFuncList g_BluetoothCommon_FuncList;
extern const DevFuncList g_BluetoothKeyboard_FuncList;
extern const DevFuncList g_BluetoothPrinter_FuncList;

#ifdef __cplusplus
}
#endif

#endif
