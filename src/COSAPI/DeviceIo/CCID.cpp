/* Entry points of the CCID reader transport, its enumerator and its two
 * device kinds. */
#include "COSAPI/DeviceIo/CCID.h"
#include "COSAPI/DeviceIo/TransportEntry.h"

#include <libusb.h>

#include <cstring>
#include <memory>
#include <new>

#include "COSAPI/DeviceIo/CCIDInner.h"
#include "COSAPI/DeviceIo/CCIDReader.h"
#include "COSAPI/DeviceIo/CCIDWire.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/USBWBFInner.h"
#include "COSAPI/DeviceIo/USBWBFLibusb.h"
#include "COSAPI/DeviceIo/UsbInterfaceClaim.h"

using namespace cosapi::ccid;
using cosapi::usbwbf::ConfigPtr;
using cosapi::usbwbf::ContextPtr;
using cosapi::usbwbf::DeviceListPtr;
using cosapi::usbwbf::HandlePtr;

namespace {

/* Indexed by the libusb result + 99 (0 .. -99). */
struct RetTable {
	DeviceIoRet codes[100];
	// Built at compile time: every slot starts UNKOWN and only the named libusb codes are
	// overwritten, with NO_DEVICE, NOT_FOUND, OVERFLOW and PIPE set to UNKOWN explicitly.
	constexpr RetTable() : codes()
	{
		for (DeviceIoRet &code : codes)
			code = DEVIO_UNKOWN;
		// The index is 99 plus the non-positive libusb code, so LIBUSB_SUCCESS lands in the last
		// slot, 99.
		codes[99 + LIBUSB_SUCCESS] = DEVIO_OK;
		codes[99 + LIBUSB_ERROR_IO] = DEVIO_COMMUNICATE_FAIL;
		codes[99 + LIBUSB_ERROR_INVALID_PARAM] = DEVIO_ARGUMENTBAD;
		codes[99 + LIBUSB_ERROR_ACCESS] = DEVIO_PERMISSION_INVALID;
		codes[99 + LIBUSB_ERROR_NO_DEVICE] = DEVIO_UNKOWN;
		codes[99 + LIBUSB_ERROR_NOT_FOUND] = DEVIO_UNKOWN;
		codes[99 + LIBUSB_ERROR_BUSY] = DEVIO_DEV_BUSY;
		codes[99 + LIBUSB_ERROR_TIMEOUT] = DEVIO_TIMEOUT;
		codes[99 + LIBUSB_ERROR_OVERFLOW] = DEVIO_UNKOWN;
		codes[99 + LIBUSB_ERROR_PIPE] = DEVIO_UNKOWN;
		codes[99 + LIBUSB_ERROR_INTERRUPTED] = DEVIO_DEV_COMMUNICATE_INTER;
		codes[99 + LIBUSB_ERROR_NO_MEM] = DEVIO_HOST_MEMORY;
		codes[99 + LIBUSB_ERROR_NOT_SUPPORTED] = DEVIO_CALL_NOT_SUPPORTED;
	}
};
constexpr RetTable kRetTable;

/* The common reader (kind 13). */
const uint16_t kReaderVendors[] = { kVendorP, kVendorCommonReader, kVendorQ };
// Paired by position with kReaderVendors: the i-th vendor goes with the i-th product and kind.
const uint16_t kReaderProducts[] = { 0x0010, 0x5720, 0x020B };
const uint32_t kReaderKinds[] = { 13, 13, 13 };
/* The THM secure-chip loader (kind 52). */
const uint16_t kLoaderVendors[] = { kVendorTHM, kVendorTHM };
const uint16_t kLoaderProducts[] = { 0x9026, 0x9027 };
const uint32_t kLoaderKinds[] = { 52, 52 };

// Predicate for firstSetting: a setting counts as a reader when its class is kInterfaceClass.
bool isCcidSetting(const libusb_interface_descriptor &setting)
{
	return setting.bInterfaceClass == kInterfaceClass;
}

// Writes every CCID interface of matching devices as a NUL-ended path into a kEnumBufferSize
// scratch buffer and leaves the copy to the caller's buffer to USBWBF_Inner_FinishPathList. A
// descriptor failure on any device aborts the whole enumeration rather than skipping that device.
DeviceIoRet enumerate(const uint16_t *vendorIds, const uint16_t *productIds, size_t pairs,
		      char *buffer, size_t *length, size_t *count)
{
	libusb_context *rawContext = nullptr;
	int rc = libusb_init(&rawContext);
	if (rc != LIBUSB_SUCCESS)
		return CCID_Inner_Ret_Libusb2DeviceIo(rc);
	ContextPtr context(rawContext);
	libusb_device **rawList = nullptr;
	ssize_t devices = libusb_get_device_list(context.get(), &rawList);
	// A failed list gives ENUM_FAIL rather than the mapped libusb code.
	if (devices < 0)
		return DEVIO_ENUM_FAIL;
	DeviceListPtr list(rawList);

	std::unique_ptr<uint8_t[]> paths(new (std::nothrow) uint8_t[kEnumBufferSize]);
	if (!paths)
		return DEVIO_HOST_MEMORY;
	cosapi::ByteWriter writer(paths.get(), kEnumBufferSize);
	size_t found = 0;
	for (ssize_t i = 0; i < devices; ++i) {
		libusb_device *device = rawList[i];
		libusb_device_descriptor descriptor;
		rc = libusb_get_device_descriptor(device, &descriptor);
		if (rc != LIBUSB_SUCCESS)
			return CCID_Inner_Ret_Libusb2DeviceIo(rc);
		// Devices whose vendor and product pair is not listed are skipped before their
		// configuration is read.
		if (!CCID_Inner_IsTargetDevice(vendorIds, productIds, pairs, descriptor.idVendor,
					       descriptor.idProduct))
			continue;
		libusb_config_descriptor *rawConfig = nullptr;
		// Only configuration index 0 is inspected.
		rc = libusb_get_config_descriptor(device, 0, &rawConfig);
		if (rc != LIBUSB_SUCCESS)
			return CCID_Inner_Ret_Libusb2DeviceIo(rc);
		ConfigPtr config(rawConfig);

		/* Opened once, for the interface strings, if any is wanted. */
		HandlePtr opened;
		// A failed open is not retried for this device's later interfaces; they then pass a null
		// handle.
		bool triedOpen = false;
		/* Every CCID interface is a reader of its own. */
		for (int n = 0; n < config->bNumInterfaces; ++n) {
			const libusb_interface_descriptor *setting =
				cosapi::deviceio::firstSetting(config->interface[n], isCcidSetting);
			if (!setting)
				continue;
			// Zero-filled so an interface with iInterface 0 ends its path with an empty string
			// field.
			char name[kInterfaceStringMax + 1] = {};
			if (setting->iInterface) {
				if (!triedOpen) {
					triedOpen = true;
					libusb_device_handle *rawHandle = nullptr;
					if (libusb_open(device, &rawHandle) == LIBUSB_SUCCESS)
						opened.reset(rawHandle);
				}
				CCID_Inner_GetStringDescriptor(opened.get(), setting->iInterface, name,
							       sizeof(name));
			}
			// Room for the fixed prefix plus the longest interface string; a path that does not
			// fit aborts with BUFFER_TOO_SMALL.
			char path[kPathPrefixSize + kInterfaceStringMax];
			if (!CCID_Inner_MakePath(libusb_get_bus_number(device),
						 libusb_get_device_address(device),
						 setting->bInterfaceNumber, name, path, sizeof(path)))
				return DEVIO_BUFFER_TOO_SMALL;
			// The NUL is copied too, so paths sit back to back, each ended by a NUL; overflowing
			// the scratch buffer aborts the enumeration.
			if (!writer.bytes(path, std::strlen(path) + 1))
				return DEVIO_BUFFER_TOO_SMALL;
			found++;
		}
	}
	return cosapi::usbwbf::USBWBF_Inner_FinishPathList(writer, paths.get(), found, buffer, length,
							   count);
}

} /* namespace */

extern "C" {

DeviceIoRet CCID_Inner_Ret_Libusb2DeviceIo(int libusbResult)
{
	// Positive results, such as byte counts, and codes below -99 fall outside the table and give
	// UNKOWN.
	if (libusbResult > 0 || libusbResult < -99)
		return DEVIO_UNKOWN;
	return kRetTable.codes[libusbResult + 99];
}

DeviceIoRet CCID_Inner_EnumDevice_Ex(const uint16_t *vendorIds, const uint16_t *productIds,
				     const uint32_t *kindCodes, size_t pairs, void *ctx,
				     char *buffer, size_t *length, size_t *count)
{
	(void)kindCodes;
	(void)ctx;
	// buffer is not checked here; it is passed on to the finishing step as it is.
	if (!vendorIds || !productIds || !length || !count)
		return DEVIO_ARGUMENTBAD;
	return cosapi::deviceio::guardEntry([&]() -> DeviceIoRet {
		return enumerate(vendorIds, productIds, pairs, buffer, length, count);
	});
}

DeviceIoRet CCID_EnumDevice_Ex(void *ctx, char *paths, size_t *length, size_t *count)
{
	// The pair count comes from the array size, so adding a reader means extending all three
	// arrays in step.
	return CCID_Inner_EnumDevice_Ex(kReaderVendors, kReaderProducts, kReaderKinds,
					sizeof(kReaderVendors) / sizeof(kReaderVendors[0]), ctx,
					paths, length, count);
}

DeviceIoRet CCID_EnumDevice_THMLoader_Ex(void *ctx, char *paths, size_t *length, size_t *count)
{
	return CCID_Inner_EnumDevice_Ex(kLoaderVendors, kLoaderProducts, kLoaderKinds,
					sizeof(kLoaderVendors) / sizeof(kLoaderVendors[0]), ctx,
					paths, length, count);
}

// ctx is ignored; the reader comes from connectTransport with the path alone.
DeviceIoRet CCID_Connect_Ex(const char *path, _deviceContext *ctx, void **reader)
{
	(void)ctx;
	return cosapi::deviceio::connectTransport<CCIDReader>(path, reader);
}

DeviceIoRet CCID_DisConnect_Ex(void *reader, _deviceContext *ctx)
{
	if (!reader)
		return DEVIO_ARGUMENTBAD;
	// Ownership is taken first so the reader is destroyed on every way out of this function.
	std::unique_ptr<CCIDReader> owned(static_cast<CCIDReader *>(reader));
	try {
		// Any result is discarded and any exception swallowed, so disconnect reports OK whenever
		// reader is non-null.
		owned->powerOffForClose(ctx);
	} catch (...) {
		/* The card stays powered; the reader is closed all the same. */
	}
	owned.reset();
	return DEVIO_OK;
}

DeviceIoRet CCID_SendCmd_Ex(void *reader, _deviceContext *ctx, const unsigned char *apdu,
			    size_t apduLength, unsigned char *reply, size_t *replyLength)
{
	// Only a null reader is refused here; apdu, reply and replyLength go to sendCmd unchecked.
	if (!reader)
		return DEVIO_ARGUMENTBAD;
	return cosapi::deviceio::guardEntry([&]() -> DeviceIoRet {
		return static_cast<CCIDReader *>(reader)->sendCmd(ctx, apdu, apduLength, reply,
								  replyLength);
	});
}

DeviceIoRet CCID_Reset_Ex(void *reader, _deviceContext *ctx, unsigned char *atr,
			  size_t *atrLength)
{
	if (!reader)
		return DEVIO_ARGUMENTBAD;
	return cosapi::deviceio::guardEntry([&]() -> DeviceIoRet {
		return static_cast<CCIDReader *>(reader)->reset(ctx, atr, atrLength);
	});
}

// Both kinds share every entry point except the enumerator, which picks the vendor and product
// list.
const DevFuncList g_CCID_FuncList = { CCID_EnumDevice_Ex, CCID_Connect_Ex, CCID_DisConnect_Ex,
				      CCID_SendCmd_Ex, CCID_Reset_Ex };
const DevFuncList g_CCID_THMLoader_FuncList = { CCID_EnumDevice_THMLoader_Ex, CCID_Connect_Ex,
						CCID_DisConnect_Ex, CCID_SendCmd_Ex,
						CCID_Reset_Ex };

} /* extern "C" */
