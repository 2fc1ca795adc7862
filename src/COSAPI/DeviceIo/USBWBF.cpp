/* Entry points of the vendor-class USB transport and its common enumerator. */
#include "COSAPI/DeviceIo/USBWBF.h"
#include "COSAPI/DeviceIo/TransportEntry.h"

#include <libusb.h>

#include <cstring>
#include <memory>
#include <new>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/USBWBFInner.h"
#include "COSAPI/DeviceIo/UsbInterfaceClaim.h"
#include "COSAPI/DeviceIo/USBWBFLibusb.h"
#include "COSAPI/DeviceIo/USBWBFLibusbDevice.h"

using namespace cosapi::usbwbf;

namespace {

/* Private enumeration buffer. */
constexpr size_t kEnumBufferSize = 131072;

/* Indexed by the libusb result + 99 (0 .. -99). */
struct RetTable {
	// Slot 99 + r holds the mapping of libusb result r, so slot 99 is success and slot 0 is -99;
	// every slot not set below stays UNKOWN.
	DeviceIoRet codes[100];
	// constexpr, so kRetTable is a constant built before any call; OVERFLOW is set to UNKOWN
	// explicitly, the same as the default.
	constexpr RetTable() : codes()
	{
		for (DeviceIoRet &code : codes)
			code = DEVIO_UNKOWN;
		codes[99 + LIBUSB_SUCCESS] = DEVIO_OK;
		codes[99 + LIBUSB_ERROR_IO] = DEVIO_COMMUNICATE_FAIL;
		codes[99 + LIBUSB_ERROR_INVALID_PARAM] = DEVIO_ARGUMENTBAD;
		codes[99 + LIBUSB_ERROR_ACCESS] = DEVIO_PERMISSION_INVALID;
		codes[99 + LIBUSB_ERROR_NO_DEVICE] = DEVIO_COMMUNICATE_FAIL;
		codes[99 + LIBUSB_ERROR_NOT_FOUND] = DEVIO_COMMUNICATE_FAIL;
		codes[99 + LIBUSB_ERROR_BUSY] = DEVIO_DEV_BUSY;
		codes[99 + LIBUSB_ERROR_TIMEOUT] = DEVIO_TIMEOUT;
		codes[99 + LIBUSB_ERROR_OVERFLOW] = DEVIO_UNKOWN;
		codes[99 + LIBUSB_ERROR_PIPE] = DEVIO_COMMUNICATE_FAIL;
		codes[99 + LIBUSB_ERROR_INTERRUPTED] = DEVIO_COMMUNICATE_FAIL;
		codes[99 + LIBUSB_ERROR_NO_MEM] = DEVIO_HOST_MEMORY;
		codes[99 + LIBUSB_ERROR_NOT_SUPPORTED] = DEVIO_CALL_NOT_SUPPORTED;
	}
};
constexpr RetTable kRetTable;

} /* namespace */

namespace cosapi {
namespace usbwbf {

// Lists the devices whose (vendor, product) is among the pairs and that carry an interface of
// interfaceClass, one path per device, in a private 128 KiB buffer; FinishPathList then copies it
// out or reports its size. Any descriptor failure aborts the whole listing with the converted
// libusb code, and a full private buffer gives BUFFER_TOO_SMALL whatever the caller's buffer.
DeviceIoRet USBWBF_Inner_EnumInterfaceClass(uint8_t interfaceClass,
					    DeviceIoRet (*convert)(int libusbResult),
					    const uint16_t *vendorIds, const uint16_t *productIds,
					    size_t pairs, char *buffer, size_t *length,
					    size_t *count)
{
	libusb_context *rawContext = nullptr;
	int rc = libusb_init(&rawContext);
	if (rc != LIBUSB_SUCCESS)
		return convert(rc);
	ContextPtr context(rawContext);
	libusb_device **rawList = nullptr;
	ssize_t devices = libusb_get_device_list(context.get(), &rawList);
	if (devices < 0)
		return DEVIO_ENUM_FAIL;
	DeviceListPtr list(rawList);

	std::unique_ptr<uint8_t[]> paths(new (std::nothrow) uint8_t[kEnumBufferSize]);
	if (!paths)
		return DEVIO_HOST_MEMORY;
	cosapi::ByteWriter writer(paths.get(), kEnumBufferSize);
	size_t found = 0;
	for (ssize_t i = 0; i < devices; ++i) {
		libusb_device_descriptor descriptor;
		rc = libusb_get_device_descriptor(rawList[i], &descriptor);
		if (rc != LIBUSB_SUCCESS)
			return convert(rc);
		if (!USBWBF_Inner_IsEWalletDevice(vendorIds, productIds, pairs, descriptor.idVendor,
						  descriptor.idProduct))
			continue;
		libusb_config_descriptor *rawConfig = nullptr;
		rc = libusb_get_config_descriptor(rawList[i], 0, &rawConfig);
		if (rc != LIBUSB_SUCCESS)
			return convert(rc);
		ConfigPtr config(rawConfig);

		/* Only the first setting of the class is listed per device. */
		const libusb_interface_descriptor *setting = cosapi::deviceio::firstSetting(
			*config, [interfaceClass](const libusb_interface_descriptor &candidate) {
				return candidate.bInterfaceClass == interfaceClass;
			});
		if (!setting)
			continue;
		// The path is bus, address and interface number, e.g. bus 1, address 2, interface 0 gives
		// "0001:0002:00"; a path too long for kPathTextSize skips the device.
		const uint8_t interfaceNumber = setting->bInterfaceNumber;
		char path[kPathTextSize];
		if (!USBWBF_Inner_MakePath(libusb_get_bus_number(rawList[i]),
					   libusb_get_device_address(rawList[i]), interfaceNumber,
					   path, sizeof(path)))
			continue;
		// The NUL goes in with the path, so each entry takes strlen + 1 bytes of the list.
		if (!writer.bytes(path, std::strlen(path) + 1))
			return DEVIO_BUFFER_TOO_SMALL;
		found++;
	}
	return USBWBF_Inner_FinishPathList(writer, paths.get(), found, buffer, length, count);
}

} /* namespace usbwbf */
} /* namespace cosapi */

extern "C" {

DeviceIoRet USBWBF_Inner_Ret_Libusb2DeviceIo(int libusbResult)
{
	// Positive results and anything below -99 fall outside the table; e.g. LIBUSB_ERROR_TIMEOUT,
	// -7, reads slot 92 and gives TIMEOUT.
	if (libusbResult > 0 || libusbResult < -99)
		return DEVIO_UNKOWN;
	return kRetTable.codes[libusbResult + 99];
}

DeviceIoRet USBWBF_Inner_EnumDevice_Ex(const uint16_t *vendorIds, const uint16_t *productIds,
				       const uint32_t *kindCodes, size_t pairs, void *ctx,
				       char *buffer, size_t *length, size_t *count)
{
	(void)kindCodes;
	(void)ctx;
	// Checked before the guard. A pairs of 0 is accepted; it matches no device and leaves *count
	// and *length at 0.
	if (!vendorIds || !productIds || !length || !count)
		return DEVIO_ARGUMENTBAD;
	// Exceptions from the enumeration become HOST_MEMORY or UNKOWN instead of crossing the C
	// boundary.
	return cosapi::deviceio::guardEntry([&]() -> DeviceIoRet {
		return USBWBF_Inner_EnumInterfaceClass(kVendorClass, USBWBF_Inner_Ret_Libusb2DeviceIo,
						       vendorIds, productIds, pairs, buffer, length,
						       count);
	});
}

DeviceIoRet USBWBF_Connect_Ex(const char *path, _deviceContext *ctx, void **device)
{
	(void)ctx;
	// A null or empty path or a null device is refused before anything is opened; on success
	// *device holds the heap object that only DisConnect_Ex frees.
	return cosapi::deviceio::connectTransport<USB_WBF_LIBUSB_DEVICE>(path, device);
}

DeviceIoRet USBWBF_DisConnect_Ex(void *device, _deviceContext *ctx)
{
	(void)ctx;
	if (!device)
		return DEVIO_ARGUMENTBAD;
	// Takes back the object Connect released, so it is deleted here; closeHandle runs first, while
	// the object is still whole. The pointer is dead after this call.
	std::unique_ptr<USB_WBF_LIBUSB_DEVICE> owned(static_cast<USB_WBF_LIBUSB_DEVICE *>(device));
	owned->closeHandle();
	owned.reset();
	return DEVIO_OK;
}

DeviceIoRet USBWBF_SendCmd_Ex(void *device, _deviceContext *ctx, const unsigned char *input,
			      size_t inputLength, unsigned char *output, size_t *outputLength)
{
	if (!device)
		return DEVIO_ARGUMENTBAD;
	// Only the device pointer is checked here; ctx, input and output reach sendCmd as given.
	return cosapi::deviceio::guardEntry([&]() -> DeviceIoRet {
		return static_cast<USB_WBF_LIBUSB_DEVICE *>(device)->sendCmd(ctx, input, inputLength,
									     output, outputLength);
	});
}

DeviceIoRet USBWBF_Reset_Ex(void *device, _deviceContext *ctx, unsigned char *reply,
			    size_t *replyLength)
{
	(void)device;
	(void)ctx;
	(void)reply;
	(void)replyLength;
	// Reports success without touching reply or *replyLength.
	return DEVIO_OK;
}

} /* extern "C" */
