/* HID transport: raw command bytes over the interrupt endpoints of a USB
 * HID-class (class 3) interface, through libusb rather than the kernel's HID
 * driver. Its 38 device kinds share connect, disconnect, reset and one
 * exchange, and have an enumerator of their own with their (vendor, product)
 * pairs. */
#ifndef COSAPI_DEVICEIO_HID_H
#define COSAPI_DEVICEIO_HID_H

#include "COSAPI/DeviceIo/DeviceIo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Largest reply one read takes (the size of the receive buffers): a longer
 * output length asks for this much. */
#define HID_RECEIVE_SIZE 102400u

DeviceIoRet Hid_Connect_Ex(const char *path, _deviceContext *ctx, void **device);
DeviceIoRet Hid_DisConnect_Ex(void *device, _deviceContext *ctx);
DeviceIoRet Hid_Reset_Ex(void *device, _deviceContext *ctx, unsigned char *reply,
			 size_t *replyLength);
/* One exchange under the device's "Hid_Lock_" + path mutex: mode 1 writes,
 * mode 2 reads up to *outputLength bytes, any other mode (or no context)
 * writes and then reads. */
DeviceIoRet Hid_Inner_SendCmd_Ex(void *device, _deviceContext *ctx, const unsigned char *input,
				 size_t inputLength, unsigned char *output, size_t *outputLength);
DeviceIoRet Hid_SendCmd_Ex(void *device, _deviceContext *ctx, const unsigned char *input,
			   size_t inputLength, unsigned char *output, size_t *outputLength);
DeviceIoRet Hid_SendCmd_SKF_Ex(void *device, _deviceContext *ctx, const unsigned char *input,
			       size_t inputLength, unsigned char *output, size_t *outputLength);

/* Common enumerator: paths "%04x:%04x:%02x" (bus, address, first HID
 * interface) of the present devices whose (vendor, product) is one of the
 * pairs, each ended by a NUL, plus one NUL after the last. kindCodes and
 * ctx are carried along and not consulted. */
DeviceIoRet Hid_Inner_EnumDevice_Ex(const uint16_t *vendorIds, const uint16_t *productIds,
				    const uint32_t *kindCodes, size_t pairs, void *ctx,
				    char *buffer, size_t *length, size_t *count);
/* libusb result to DeviceIoRet. */
DeviceIoRet Hid_Inner_Ret_Libusb2DeviceIo(int libusbResult);

/* A kind whose exchange is Hid_SendCmd_Ex (or Hid_SendCmd_SKF_Ex). */
#define HID_DECLARE_KIND(NAME)                                                           \
	DeviceIoRet Hid_EnumDevice_##NAME##_Ex(void *ctx, char *paths, size_t *length,  \
					       size_t *count);                          \
	extern const DevFuncList g_Hid_##NAME##_FuncList;
/* A kind with a send entry of its own name (the same exchange). */
#define HID_DECLARE_KIND_WITH_SEND(NAME)                                                 \
	HID_DECLARE_KIND(NAME)                                                           \
	DeviceIoRet Hid_SendCmd_##NAME##_Ex(void *device, _deviceContext *ctx,           \
					    const unsigned char *input, size_t inputLength, \
					    unsigned char *output, size_t *outputLength);

HID_DECLARE_KIND(EWallet_Enterprise)
HID_DECLARE_KIND(EWallet_Solo)
HID_DECLARE_KIND(EWallet_Admin)
HID_DECLARE_KIND(EWallet_Bio)
HID_DECLARE_KIND(CommonKey)
HID_DECLARE_KIND(FPKey)
HID_DECLARE_KIND_WITH_SEND(HBHome)
HID_DECLARE_KIND(Y5)
HID_DECLARE_KIND(SKFKey)
HID_DECLARE_KIND_WITH_SEND(FPModuleKey)
HID_DECLARE_KIND(EWallet_Velt)
HID_DECLARE_KIND(MultiCard_Reader)
HID_DECLARE_KIND_WITH_SEND(FPModule)
HID_DECLARE_KIND_WITH_SEND(CrestC2)
HID_DECLARE_KIND_WITH_SEND(CrestC2Loader)
HID_DECLARE_KIND_WITH_SEND(WBFLoader)
HID_DECLARE_KIND_WITH_SEND(CrestC2_QZR)
HID_DECLARE_KIND_WITH_SEND(CrestC2_MELFIN)
HID_DECLARE_KIND_WITH_SEND(Legacy_GMKey)
HID_DECLARE_KIND_WITH_SEND(Dravik)
HID_DECLARE_KIND_WITH_SEND(MOCH_QZR)
HID_DECLARE_KIND_WITH_SEND(HD_Dravik)
HID_DECLARE_KIND_WITH_SEND(MOCHLoader)
HID_DECLARE_KIND_WITH_SEND(Vein_Tessik)
HID_DECLARE_KIND_WITH_SEND(MOCLoader)
HID_DECLARE_KIND_WITH_SEND(M432)
HID_DECLARE_KIND_WITH_SEND(M432Loader)
HID_DECLARE_KIND_WITH_SEND(Pelto)
HID_DECLARE_KIND_WITH_SEND(Calvoria)
HID_DECLARE_KIND_WITH_SEND(VSL853)
HID_DECLARE_KIND_WITH_SEND(FawnelLoader)
HID_DECLARE_KIND_WITH_SEND(KV115Loader)
HID_DECLARE_KIND_WITH_SEND(KV115)
HID_DECLARE_KIND_WITH_SEND(KV123Loader)
HID_DECLARE_KIND_WITH_SEND(KV124Loader)
HID_DECLARE_KIND_WITH_SEND(RV817)
HID_DECLARE_KIND_WITH_SEND(RV817Loader)
HID_DECLARE_KIND_WITH_SEND(LockCommonLoader)

#undef HID_DECLARE_KIND_WITH_SEND
#undef HID_DECLARE_KIND

#ifdef __cplusplus
}
#endif

#endif
