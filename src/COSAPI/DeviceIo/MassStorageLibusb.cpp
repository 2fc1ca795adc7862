/* Entry points of the USB mass-storage Bulk-Only transport, its enumerator
 * and its device kind. */
#include <libusb.h>

#include <cstring>
#include <memory>
#include <new>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/TransportEntry.h"
#include "COSAPI/DeviceIo/MassStorage.h"
#include "COSAPI/DeviceIo/MassStorageLibusbDevice.h"
#include "COSAPI/DeviceIo/MassStorageLibusbInner.h"
#include "COSAPI/DeviceIo/MassStorageWire.h"
#include "COSAPI/DeviceIo/USBWBFInner.h"
#include "COSAPI/DeviceIo/USBWBFLibusb.h"

using namespace cosapi::massstorage;
using cosapi::usbwbf::ConfigPtr;
using cosapi::usbwbf::ContextPtr;
using cosapi::usbwbf::DeviceListPtr;

namespace {

/* Private enumeration buffer. */
constexpr size_t kEnumBufferSize = 131072;

/* Indexed by the libusb result + 99 (0 .. -99). Unlike the vendor-class
 * transport, a vanished device and a stall are not told apart from other
 * failures. */
struct RetTable {
	// There is one slot for each result from 0 down to -99, and the 99 offset turns LIBUSB_SUCCESS
	// (0) into index 99 and LIBUSB_ERROR_IO (-1) into 98.
	DeviceIoRet codes[100];
	// Built as a constant expression; every slot not assigned below reads DEVIO_UNKOWN.
	constexpr RetTable() : codes()
	{
		for (DeviceIoRet &code : codes)
			code = DEVIO_UNKOWN;
		codes[99 + LIBUSB_SUCCESS] = DEVIO_OK;
		codes[99 + LIBUSB_ERROR_IO] = DEVIO_COMMUNICATE_FAIL;
		codes[99 + LIBUSB_ERROR_INVALID_PARAM] = DEVIO_ARGUMENTBAD;
		codes[99 + LIBUSB_ERROR_ACCESS] = DEVIO_PERMISSION_INVALID;
		codes[99 + LIBUSB_ERROR_BUSY] = DEVIO_DEV_BUSY;
		codes[99 + LIBUSB_ERROR_TIMEOUT] = DEVIO_TIMEOUT;
		codes[99 + LIBUSB_ERROR_INTERRUPTED] = DEVIO_COMMUNICATE_FAIL;
		codes[99 + LIBUSB_ERROR_NO_MEM] = DEVIO_HOST_MEMORY;
		codes[99 + LIBUSB_ERROR_NOT_SUPPORTED] = DEVIO_CALL_NOT_SUPPORTED;
	}
};
constexpr RetTable kRetTable;

// Walks every USB device, skips those the predicate rejects, lists the first Bulk-Only interface
// of each remaining one as a NUL-terminated path, and hands the packed paths and their count to
// USBWBF_Inner_FinishPathList to fill the caller's buffer, length and count.
DeviceIoRet enumerate(MassStorage_LibusbPredicate predicate, char *buffer, size_t *length,
		      size_t *count)
{
	libusb_context *rawContext = nullptr;
	int rc = libusb_init(&rawContext);
	if (rc != LIBUSB_SUCCESS)
		return MassStorage_Inner_Ret_Libusb2DeviceIo(rc);
	ContextPtr context(rawContext);
	libusb_device **rawList = nullptr;
	const ssize_t devices = libusb_get_device_list(context.get(), &rawList);
	if (devices < 0)
		return DEVIO_ENUM_FAIL;
	DeviceListPtr list(rawList);

	// Paths are gathered first in a private 128 KiB buffer rather than written straight into the
	// caller's buffer.
	std::unique_ptr<uint8_t[]> paths(new (std::nothrow) uint8_t[kEnumBufferSize]);
	if (!paths)
		return DEVIO_HOST_MEMORY;
	cosapi::ByteWriter writer(paths.get(), kEnumBufferSize);
	size_t found = 0;
	for (ssize_t i = 0; i < devices; ++i) {
		libusb_device_descriptor descriptor;
		rc = libusb_get_device_descriptor(rawList[i], &descriptor);
		// One unreadable device descriptor ends the whole enumeration instead of skipping that
		// device.
		if (rc != LIBUSB_SUCCESS)
			return MassStorage_Inner_Ret_Libusb2DeviceIo(rc);
		// A null predicate lets every device through.
		if (predicate && !predicate(&descriptor))
			continue;
		libusb_config_descriptor *rawConfig = nullptr;
		// Only configuration index 0 is inspected for a mass-storage interface.
		rc = libusb_get_config_descriptor(rawList[i], 0, &rawConfig);
		if (rc != LIBUSB_SUCCESS)
			return MassStorage_Inner_Ret_Libusb2DeviceIo(rc);
		ConfigPtr config(rawConfig);

		/* Only the first mass-storage interface of the device is listed. */
		uint8_t interfaceNumber = 0;
		if (!MassStorage_Inner_FirstBulkOnlyInterface(*config, interfaceNumber))
			continue;
		char path[cosapi::usbwbf::kPathTextSize];
		// A device whose path cannot be formed is skipped without an error.
		if (!cosapi::usbwbf::USBWBF_Inner_MakePath(libusb_get_bus_number(rawList[i]),
							   libusb_get_device_address(rawList[i]),
							   interfaceNumber, path, sizeof(path)))
			continue;
		// Each path is stored with its NUL, and a full private buffer fails the whole enumeration,
		// whatever the size of the caller's buffer.
		if (!writer.bytes(path, std::strlen(path) + 1))
			return DEVIO_BUFFER_TOO_SMALL;
		found++;
	}
	return cosapi::usbwbf::USBWBF_Inner_FinishPathList(writer, paths.get(), found, buffer,
							   length, count);
}

} /* namespace */

extern "C" {

// Positive results and anything below -99 map to DEVIO_UNKOWN; LIBUSB_ERROR_TIMEOUT (-7), for
// example, reads slot 92 and gives DEVIO_TIMEOUT.
DeviceIoRet MassStorage_Inner_Ret_Libusb2DeviceIo(int libusbResult)
{
	if (libusbResult > 0 || libusbResult < -99)
		return DEVIO_UNKOWN;
	return kRetTable.codes[libusbResult + 99];
}

DeviceIoRet MassStorage_Inner_EnumDevice_Ex_Libusb(MassStorage_LibusbPredicate predicate,
						   void *ctx, char *buffer, size_t *length,
						   size_t *count)
{
	(void)ctx;
	// buffer is not checked here; only length and count must be present before enumeration starts.
	if (!length || !count)
		return DEVIO_ARGUMENTBAD;
	return cosapi::deviceio::guardEntry([&]() -> DeviceIoRet {
		return enumerate(predicate, buffer, length, count);
	});
}

// Takes the libusb device descriptor as an untyped pointer and matches on vendor and product ID
// alone; a null pointer never matches.
int MassStorage_Inner_IsValidDevice_FPDiskLoader_Libusb(const void *deviceDescriptor)
{
	if (!deviceDescriptor)
		return 0;
	const libusb_device_descriptor *descriptor =
		static_cast<const libusb_device_descriptor *>(deviceDescriptor);
	return descriptor->idVendor == kDiskLoaderVendorId &&
	       descriptor->idProduct == kDiskLoaderProductId;
}

DeviceIoRet MassStorage_EnumDevice_FPDiskLoader_Ex_Libusb(void *ctx, char *paths,
							  size_t *length, size_t *count)
{
	return MassStorage_Inner_EnumDevice_Ex_Libusb(
		MassStorage_Inner_IsValidDevice_FPDiskLoader_Libusb, ctx, paths, length, count);
}

// Connecting depends only on the path; the context is not used.
DeviceIoRet MassStorage_Connect_Ex_Libusb(const char *path, _deviceContext *ctx, void **device)
{
	(void)ctx;
	return cosapi::deviceio::connectTransport<MassStorageLibusbDevice>(path, device);
}

DeviceIoRet MassStorage_DisConnect_Ex_Libusb(void *device, _deviceContext *ctx)
{
	(void)ctx;
	if (!device)
		return DEVIO_ARGUMENTBAD;
	// Deleting runs the destructor, which waits for a command under way and releases the interface
	// before closing.
	delete static_cast<MassStorageLibusbDevice *>(device);
	return DEVIO_OK;
}

DeviceIoRet MassStorage_SendCmd_Ex_Libusb(void *device, _deviceContext *ctx,
					  const unsigned char *input, size_t inputLength,
					  unsigned char *output, size_t *outputLength)
{
	if (!device)
		return DEVIO_ARGUMENTBAD;
	// A null ctx is refused inside sendCmd, after the lock is taken.
	return cosapi::deviceio::guardEntry([&]() -> DeviceIoRet {
		return static_cast<MassStorageLibusbDevice *>(device)->sendCmd(
			ctx, input, inputLength, output, outputLength);
	});
}

// Reset does nothing on this transport and reports success without writing reply or replyLength.
DeviceIoRet MassStorage_Reset_Ex_Libusb(void *device, _deviceContext *ctx, unsigned char *reply,
					size_t *replyLength)
{
	(void)device;
	(void)ctx;
	(void)reply;
	(void)replyLength;
	return DEVIO_OK;
}

// This transport's one kind, picked by USB vendor and product ID rather than by a SCSI vendor
// string.
const DevFuncList g_MassFPDiskLoader_FuncList = {
	MassStorage_EnumDevice_FPDiskLoader_Ex_Libusb, MassStorage_Connect_Ex_Libusb,
	MassStorage_DisConnect_Ex_Libusb, MassStorage_SendCmd_Ex_Libusb, MassStorage_Reset_Ex_Libusb
};

} /* extern "C" */
