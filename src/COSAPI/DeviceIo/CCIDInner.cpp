/*
 * Device-side helpers of the CCID transport on libusb. A path is built from bus, address and
 * interface number, followed by a colon and the interface string. Matching a device against a
 * stored path works in three steps. The stored path is cut after its third colon. For each
 * CCID-class interface setting, a candidate is rebuilt with an empty interface string. The two are
 * then compared. A match yields the vendor and product IDs, the interface number and the
 * endpoints. The claim and release helpers later use the interface number together with the
 * kernel-driver marker.
 */
#include "COSAPI/DeviceIo/CCIDInner.h"
#include "COSAPI/DeviceIo/UsbInterfaceClaim.h"

#include <cstdio>
#include <cstring>

#include "COSAPI/DeviceIo/CCID.h"
#include "COSAPI/DeviceIo/CCIDWire.h"
#include "COSAPI/DeviceIo/USBWBFInner.h"
#include "COSAPI/DeviceIo/USBWBFLibusb.h"

namespace cosapi {
namespace ccid {

bool CCID_Inner_IsTargetDevice(const uint16_t *vendorIds, const uint16_t *productIds,
			       size_t pairs, uint16_t vendorId, uint16_t productId)
{
	// Delegated unchanged to the shared USB helper.
	return usbwbf::USBWBF_Inner_IsEWalletDevice(vendorIds, productIds, pairs, vendorId,
						     productId);
}

void CCID_Inner_GetStringDescriptor(libusb_device_handle *handle, uint8_t index, char *out,
				    size_t size)
{
	// out is emptied before the handle and index checks, so every early return leaves a valid
	// empty string. Index 0 means the device has no such string.
	if (!out || size == 0)
		return;
	out[0] = 0;
	if (!handle || index == 0)
		return;
	unsigned char text[kInterfaceStringMax + 1] = {};
	// room never exceeds either buffer. libusb writes at most room-1 characters and a NUL, so
	// length below stays under size and out[length] is in bounds.
	const int room = static_cast<int>(size < sizeof(text) ? size : sizeof(text));
	const int n = libusb_get_string_descriptor_ascii(handle, index, text, room);
	if (n <= 0)
		return;
	/* A NUL inside the string ends it; the path list is NUL-separated. */
	const size_t length = strnlen(reinterpret_cast<const char *>(text),
				      static_cast<size_t>(n));
	std::memcpy(out, text, length);
	out[length] = 0;
}

bool CCID_Inner_MakePath(uint8_t bus, uint8_t address, uint8_t interfaceNumber,
			 const char *interfaceString, char *out, size_t size)
{
	if (!usbwbf::USBWBF_Inner_MakePath(bus, address, interfaceNumber, out, size))
		return false;
	const size_t used = std::strlen(out);
	// The interface string goes after a colon, and a null one counts as empty.
	const int n = std::snprintf(out + used, size - used, ":%s",
				    interfaceString ? interfaceString : "");
	// n is never 0 because the colon is always written. n >= size - used means snprintf truncated,
	// which is reported as false even though out holds the cut text.
	return n > 0 && static_cast<size_t>(n) < size - used;
}

DeviceIoRet CCID_Inner_CutPath(const char *path, char *out, size_t size)
{
	if (!path || !out || size == 0)
		return DEVIO_ARGUMENTBAD;
	// strnlen caps the scan at kPathMax, so an unterminated path is read no further. A longer path
	// passes only when size is above kPathMax.
	const size_t length = strnlen(path, kPathMax);
	if (length + 1 > size)
		return DEVIO_ARGUMENTBAD;
	std::memcpy(out, path, length);
	out[length] = 0;
	unsigned colons = 0;
	for (size_t i = 0; i < length; ++i) {
		// Example: "0001:0002:00:Reader:x" is cut to "0001:0002:00:". Colons inside the interface
		// string are dropped with it because the cut stops at the third. A path with only two
		// colons ends in DEVNAME_PARSE_FAIL.
		if (out[i] == ':' && ++colons == 3) {
			out[i + 1] = 0;
			return DEVIO_OK;
		}
	}
	return DEVIO_DEVNAME_PARSE_FAIL;
}

DeviceIoRet CCID_Inner_ComparePath(libusb_device *device, const char *path,
				   ReaderEndpoints &endpoints)
{
	if (!device || !path || !*path)
		return DEVIO_ARGUMENTBAD;
	char wanted[kPathMax + 1];
	DeviceIoRet cut = CCID_Inner_CutPath(path, wanted, sizeof(wanted));
	if (cut != DEVIO_OK)
		return cut;

	const uint8_t bus = libusb_get_bus_number(device);
	const uint8_t address = libusb_get_device_address(device);
	ReaderEndpoints found;
	// The first lambda accepts a setting of the CCID class whose rebuilt prefix equals the cut
	// path. The second records what that setting offers. Results go into a local, so endpoints is
	// untouched on any failure.
	DeviceIoRet ret = deviceio::matchSettings(
		device, CCID_Inner_Ret_Libusb2DeviceIo,
		[&](const libusb_interface_descriptor &setting) {
			char candidate[kPathPrefixSize];
			return setting.bInterfaceClass == kInterfaceClass &&
			       CCID_Inner_MakePath(bus, address, setting.bInterfaceNumber, "",
						   candidate, sizeof(candidate)) &&
			       std::strcmp(candidate, wanted) == 0;
		},
		[&](const libusb_device_descriptor &descriptor,
		    const libusb_interface_descriptor &setting) {
			found.vendorId = descriptor.idVendor;
			found.productId = descriptor.idProduct;
			found.interfaceNumber = setting.bInterfaceNumber;
			/* The last interrupt IN; an OUT endpoint is never read from.
			 * Any other transfer type serves as bulk, first one kept. */
			if (const uint8_t interruptIn = deviceio::lastEndpoint(
				    setting, [](const libusb_endpoint_descriptor &ep) {
					    return deviceio::isInterrupt(ep) && deviceio::isIn(ep);
				    }))
				found.interruptIn = interruptIn;
			deviceio::chooseInOut(setting, deviceio::isNotInterrupt, found.bulkIn,
					      found.bulkOut);
		});
	if (ret != DEVIO_OK)
		return ret;
	// An interface that matched but lacks a bulk IN or OUT cannot carry messages, so the match is
	// rejected as an enumeration failure.
	if (!found.bulkIn || !found.bulkOut)
		return DEVIO_ENUM_FAIL;
	endpoints = found;
	return DEVIO_OK;
}

DeviceIoRet CCID_Inner_claim_interface(libusb_device_handle *handle, uint8_t interfaceNumber,
				           uint8_t &marker)
{
	if (!handle)
		return DEVIO_ARGUMENTBAD;
	// The shared helper updates marker, and release is later given the same marker. The libusb
	// result is mapped to DeviceIoRet.
	return CCID_Inner_Ret_Libusb2DeviceIo(
		deviceio::claimInterfaceDetaching(handle, interfaceNumber, marker));
}

DeviceIoRet CCID_Inner_release_interface(libusb_device_handle *handle, uint8_t interfaceNumber,
				    	 uint8_t &marker)
{
	if (!handle)
		return DEVIO_ARGUMENTBAD;
	return CCID_Inner_Ret_Libusb2DeviceIo(
		deviceio::releaseInterfaceReattaching(handle, interfaceNumber, marker));
}

} /* namespace ccid */
} /* namespace cosapi */
