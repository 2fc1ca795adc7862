/* Vendor-class (interface class 0xFF, "WBF") USB transport: the entry points
 * of its 50 device kinds. Every kind shares connect, disconnect, send and
 * reset and has an enumerator of its own with its (vendor, product) pairs. */
#ifndef COSAPI_DEVICEIO_USBWBF_H
#define COSAPI_DEVICEIO_USBWBF_H

#include "COSAPI/DeviceIo/DeviceIo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* SendCmd transfer mode of an interrupt IN read (endpoint 0x83). */
#define USBWBF_MODE_INTERRUPT_READ 4u
/* SendCmd option that starts the autosuspend monitor; the context's value
 * points to the idle time in milliseconds (a uint64_t), null for 300 ms. */
#define USBWBF_OPTION_AUTOSUSPEND 8u

DeviceIoRet USBWBF_Connect_Ex(const char *path, _deviceContext *ctx, void **device);
DeviceIoRet USBWBF_DisConnect_Ex(void *device, _deviceContext *ctx);
DeviceIoRet USBWBF_SendCmd_Ex(void *device, _deviceContext *ctx, const unsigned char *input,
			      size_t inputLength, unsigned char *output, size_t *outputLength);
DeviceIoRet USBWBF_Reset_Ex(void *device, _deviceContext *ctx, unsigned char *reply,
			    size_t *replyLength);

/* Common enumerator: paths "%04x:%04x:%02x" (bus, address, vendor-class
 * interface) of the present devices whose (vendor, product) is one of the
 * pairs, each ended by a NUL, plus one NUL after the last. kindCodes is
 * carried along and not consulted. */
DeviceIoRet USBWBF_Inner_EnumDevice_Ex(const uint16_t *vendorIds, const uint16_t *productIds,
				       const uint32_t *kindCodes, size_t pairs, void *ctx,
				       char *buffer, size_t *length, size_t *count);
/* libusb result to DeviceIoRet. */
DeviceIoRet USBWBF_Inner_Ret_Libusb2DeviceIo(int libusbResult);

#define USBWBF_DECLARE_KIND(NAME)                                                          \
	DeviceIoRet USBWBF_EnumDevice_##NAME##_Ex(void *ctx, char *paths, size_t *length, \
						  size_t *count);                           \
	extern const DevFuncList g_USBWBF_##NAME##_FuncList;

/* The base kind (code 30). */
DeviceIoRet USBWBF_EnumDevice_Ex(void *ctx, char *paths, size_t *length, size_t *count);
extern const DevFuncList g_USBWBF_FuncList;

USBWBF_DECLARE_KIND(MOH_QZR)
USBWBF_DECLARE_KIND(MOCH_QZR)
USBWBF_DECLARE_KIND(MOS_Dravik)
USBWBF_DECLARE_KIND(MOH_M632)
USBWBF_DECLARE_KIND(MOH_7WEX)
USBWBF_DECLARE_KIND(Pelto)
USBWBF_DECLARE_KIND(MOS_M631_EW264)
USBWBF_DECLARE_KIND(MOS_M631_Z7)
USBWBF_DECLARE_KIND(DOVA)
USBWBF_DECLARE_KIND(MOCH_9KAL)
USBWBF_DECLARE_KIND(MOCH_853_7WEX)
USBWBF_DECLARE_KIND(MOCH_853_KV)
USBWBF_DECLARE_KIND(MOCH_OMBRIL)
USBWBF_DECLARE_KIND(MOCH_QZR_8H41)
USBWBF_DECLARE_KIND(MOCH_M535)
USBWBF_DECLARE_KIND(MOS_WEMOK_QNV52)
USBWBF_DECLARE_KIND(MOS_WEMOK_Z7)
USBWBF_DECLARE_KIND(DOVA_Loader)
USBWBF_DECLARE_KIND(MOCH_QB27)
USBWBF_DECLARE_KIND(DOVA96)
USBWBF_DECLARE_KIND(Brennix)
USBWBF_DECLARE_KIND(Fawnel)
USBWBF_DECLARE_KIND(Vindary)
USBWBF_DECLARE_KIND(MOCH_KV114)
USBWBF_DECLARE_KIND(MOCH_KV117)
USBWBF_DECLARE_KIND(KV118)
USBWBF_DECLARE_KIND(MOCH_KV115)
USBWBF_DECLARE_KIND(MOCH_Keyboard)
USBWBF_DECLARE_KIND(Mock_SPI)
USBWBF_DECLARE_KIND(KV124)
USBWBF_DECLARE_KIND(ZediBootloader)
USBWBF_DECLARE_KIND(C2G853E)
USBWBF_DECLARE_KIND(KV122)
USBWBF_DECLARE_KIND(Vein_Tessik)
USBWBF_DECLARE_KIND(KV126)
USBWBF_DECLARE_KIND(KV3XX)
USBWBF_DECLARE_KIND(MOCH_Fido_7wex)
USBWBF_DECLARE_KIND(SKFKey)
USBWBF_DECLARE_KIND(Common80)
USBWBF_DECLARE_KIND(KV124B)
USBWBF_DECLARE_KIND(KV123)
USBWBF_DECLARE_KIND(W437)
USBWBF_DECLARE_KIND(WirelessKey)
USBWBF_DECLARE_KIND(Common96)
USBWBF_DECLARE_KIND(Common160)
USBWBF_DECLARE_KIND(DownloadTool)
USBWBF_DECLARE_KIND(Yelvan)
USBWBF_DECLARE_KIND(LockModule)
USBWBF_DECLARE_KIND(LUSE)

#undef USBWBF_DECLARE_KIND

#ifdef __cplusplus
}
#endif

#endif
