/* Entry points of the HID transport and its common enumerator. */
#include "COSAPI/DeviceIo/Hid.h"
#include "COSAPI/DeviceIo/TransportEntry.h"

#include <libusb.h>

#include <memory>
#include <new>

#include "COSAPI/DeviceIo/HidDevice.h"
#include "COSAPI/DeviceIo/HidInner.h"
#include "COSAPI/DeviceIo/USBWBF.h"
#include "COSAPI/DeviceIo/USBWBFInner.h"

using cosapi::hid::HidDevice;

extern "C" {

DeviceIoRet Hid_Inner_Ret_Libusb2DeviceIo(int libusbResult)
{
	/* The vendor-class table, except that a vanished device and a stalled
	 * endpoint are not communication failures here: those would only make
	 * the exchange claim the interface and try again. */
	if (libusbResult == LIBUSB_ERROR_NO_DEVICE || libusbResult == LIBUSB_ERROR_PIPE)
		return DEVIO_UNKOWN;
	// Every other result goes through the vendor-class mapping.
	return USBWBF_Inner_Ret_Libusb2DeviceIo(libusbResult);
}

DeviceIoRet Hid_Inner_EnumDevice_Ex(const uint16_t *vendorIds, const uint16_t *productIds,
				    const uint32_t *kindCodes, size_t pairs, void *ctx,
				    char *buffer, size_t *length, size_t *count)
{
	(void)kindCodes;
	(void)ctx;
	// buffer is not checked here and goes on to the class enumerator as given.
	if (!vendorIds || !productIds || !length || !count)
		return DEVIO_ARGUMENTBAD;
	return cosapi::deviceio::guardEntry([&]() -> DeviceIoRet {
		// Scans for interfaces of the HID class, mapping libusb results with the function above. A
		// vanished device or stalled endpoint therefore reports DEVIO_UNKOWN.
		return cosapi::usbwbf::USBWBF_Inner_EnumInterfaceClass(
			cosapi::hid::kHidClass, Hid_Inner_Ret_Libusb2DeviceIo, vendorIds, productIds,
			pairs, buffer, length, count);
	});
}

DeviceIoRet Hid_Connect_Ex(const char *path, _deviceContext *ctx, void **device)
{
	(void)ctx;
	// ctx is not consulted; the device object is built from the path alone.
	return cosapi::deviceio::connectTransport<HidDevice>(path, device);
}

DeviceIoRet Hid_DisConnect_Ex(void *device, _deviceContext *ctx)
{
	(void)ctx;
	if (!device)
		return DEVIO_ARGUMENTBAD;
	// Taking ownership and resetting destroys the HidDevice made at connect. After OK the
	// dispatcher erases the handle and frees its record, so this pointer is not used again.
	std::unique_ptr<HidDevice> owned(static_cast<HidDevice *>(device));
	owned.reset();
	return DEVIO_OK;
}

DeviceIoRet Hid_Reset_Ex(void *device, _deviceContext *ctx, unsigned char *reply,
			 size_t *replyLength)
{
	(void)device;
	(void)ctx;
	(void)reply;
	(void)replyLength;
	// Sends nothing and reports success for any handle, null included.
	return DEVIO_OK;
}

DeviceIoRet Hid_Inner_SendCmd_Ex(void *device, _deviceContext *ctx, const unsigned char *input,
				 size_t inputLength, unsigned char *output, size_t *outputLength)
{
	// A null device is refused before any exchange is attempted.
	if (!device)
		return DEVIO_ARGUMENTBAD;
	return cosapi::deviceio::guardEntry([&]() -> DeviceIoRet {
		return static_cast<HidDevice *>(device)->sendCmd(ctx, input, inputLength, output,
								 outputLength);
	});
}

DeviceIoRet Hid_SendCmd_Ex(void *device, _deviceContext *ctx, const unsigned char *input,
			   size_t inputLength, unsigned char *output, size_t *outputLength)
{
	return Hid_Inner_SendCmd_Ex(device, ctx, input, inputLength, output, outputLength);
}

DeviceIoRet Hid_SendCmd_SKF_Ex(void *device, _deviceContext *ctx, const unsigned char *input,
			       size_t inputLength, unsigned char *output, size_t *outputLength)
{
	// The SKF entry runs exactly the same exchange as Hid_SendCmd_Ex.
	return Hid_Inner_SendCmd_Ex(device, ctx, input, inputLength, output, outputLength);
}

} /* extern "C" */
