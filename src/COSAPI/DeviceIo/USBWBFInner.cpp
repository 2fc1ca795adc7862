/*
 * Helpers behind the vendor-class USB transport: matching devices against (vendor, product) pairs,
 * building and comparing the "%04x:%04x:%02x" path text, finding a path's interface and endpoints,
 * packing enumerated paths into the caller's buffer, and claiming an interface. The enumerator
 * uses IsEWalletDevice, MakePath and FinishPathList. ComparePath rebuilds each candidate's path
 * through PathIs, so a path from enumeration finds the same interface again.
 */
#include "COSAPI/DeviceIo/USBWBFInner.h"

#include <cstdio>
#include <cstring>

#include "COSAPI/DeviceIo/USBWBF.h"
#include "COSAPI/DeviceIo/USBWBFLibusb.h"
#include "COSAPI/DeviceIo/UsbInterfaceClaim.h"

namespace cosapi {
namespace usbwbf {

bool USBWBF_Inner_IsEWalletDevice(const uint16_t *vendorIds, const uint16_t *productIds,
				  size_t pairs, uint16_t vendorId, uint16_t productId)
{
	// Linear scan over two parallel arrays, each of which must hold at least pairs entries.
	for (size_t i = 0; i < pairs; ++i)
		if (vendorIds[i] == vendorId && productIds[i] == productId)
			return true;
	return false;
}

bool USBWBF_Inner_MakePath(uint8_t bus, uint8_t address, uint8_t interfaceNumber, char *out,
			   size_t size)
{
	int n = std::snprintf(out, size, "%04x:%04x:%02x", bus, address, interfaceNumber);
	// snprintf returns the length it wanted, so n >= size means the text was cut and the path is
	// refused.
	return n > 0 && static_cast<size_t>(n) < size;
}

bool USBWBF_Inner_PathIs(uint8_t bus, uint8_t address, uint8_t interfaceNumber,
			 const char *path)
{
	char candidate[kPathTextSize];
	return USBWBF_Inner_MakePath(bus, address, interfaceNumber, candidate, sizeof(candidate)) &&
	       std::strcmp(candidate, path) == 0;
}

DeviceIoRet USBWBF_Inner_ComparePath(libusb_device *device, const char *path,
				     DeviceEndpoints &endpoints)
{
	if (!device || !path || !*path)
		return DEVIO_ARGUMENTBAD;

	const uint8_t bus = libusb_get_bus_number(device);
	const uint8_t address = libusb_get_device_address(device);
	DeviceEndpoints found;
	DeviceIoRet ret = deviceio::matchSettings(
		device, USBWBF_Inner_Ret_Libusb2DeviceIo,
		[&](const libusb_interface_descriptor &setting) {
			// Only vendor-class settings whose rebuilt path equals path are accepted, so the
			// interface number in the path picks the setting.
			return setting.bInterfaceClass == kVendorClass &&
			       USBWBF_Inner_PathIs(bus, address, setting.bInterfaceNumber, path);
		},
		[&](const libusb_device_descriptor &descriptor,
		    const libusb_interface_descriptor &setting) {
			found.vendorId = descriptor.idVendor;
			found.productId = descriptor.idProduct;
			found.interfaceNumber = setting.bInterfaceNumber;
			/* A value once set is kept; any transfer type but interrupt
			 * serves as bulk. */
			if (deviceio::firstEndpoint(setting, [](const libusb_endpoint_descriptor &ep) {
				    return deviceio::isInterrupt(ep) &&
					   ep.bEndpointAddress == kInterruptInEndpoint;
			    }))
				found.interruptIn = kInterruptInEndpoint;
			deviceio::chooseInOut(setting, deviceio::isNotInterrupt, found.bulkIn,
					      found.bulkOut);
		});
	if (ret != DEVIO_OK)
		return ret;
	// A setting without both a bulk IN and a bulk OUT endpoint is unusable; endpoints is written
	// only when everything succeeds.
	if (!found.bulkIn || !found.bulkOut)
		return DEVIO_ENUM_FAIL;
	endpoints = found;
	return DEVIO_OK;
}

DeviceIoRet USBWBF_Inner_FinishPathList(ByteWriter &paths, const uint8_t *data, size_t found,
					char *buffer, size_t *length, size_t *count)
{
	/* The list ends with an empty path. */
	if (found > 0 && paths.size() + 2 <= paths.capacity())
		(void)paths.u8(0);

	// *count is set on every way out, BUFFER_TOO_SMALL included; e.g. two paths of 13 bytes plus
	// the closing NUL give used = 27.
	const size_t used = paths.size();
	*count = found;
	if (!buffer) {
		*length = used;
		return DEVIO_OK;
	}
	if (*length < used) {
		*length = used;
		return DEVIO_BUFFER_TOO_SMALL;
	}
	if (used)
		std::memcpy(buffer, data, used);
	*length = used;
	return DEVIO_OK;
}

DeviceIoRet USBWBF_Inner_claim_interface(libusb_device_handle *handle, uint8_t interfaceNumber)
{
	if (!handle)
		return DEVIO_ARGUMENTBAD;
	/* This transport never gives a detached driver back. */
	uint8_t detached = deviceio::kNoDetachedDriver;
	// A null handle is refused before libusb is called; the claim's libusb result goes through the
	// same table as the rest of the transport.
	return USBWBF_Inner_Ret_Libusb2DeviceIo(
		deviceio::claimInterfaceDetaching(handle, interfaceNumber, detached));
}

} /* namespace usbwbf */
} /* namespace cosapi */
