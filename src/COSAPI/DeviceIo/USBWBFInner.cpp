#include "COSAPI/DeviceIo/USBWBFInner.h"

#include <cstdio>
#include <cstring>

#include "COSAPI/DeviceIo/USBWBF.h"
#include "COSAPI/DeviceIo/USBWBFLibusb.h"

namespace cosapi {
namespace usbwbf {

bool USBWBF_Inner_IsEWalletDevice(const uint16_t *vendorIds, const uint16_t *productIds,
				  size_t pairs, uint16_t vendorId, uint16_t productId)
{
	for (size_t i = 0; i < pairs; ++i)
		if (vendorIds[i] == vendorId && productIds[i] == productId)
			return true;
	return false;
}

bool USBWBF_Inner_MakePath(uint8_t bus, uint8_t address, uint8_t interfaceNumber, char *out,
			   size_t size)
{
	int n = std::snprintf(out, size, "%04x:%04x:%02x", bus, address, interfaceNumber);
	return n > 0 && static_cast<size_t>(n) < size;
}

DeviceIoRet USBWBF_Inner_ComparePath(libusb_device *device, const char *path,
				     DeviceEndpoints &endpoints)
{
	if (!device || !path || !*path)
		return DEVIO_ARGUMENTBAD;

	libusb_device_descriptor descriptor;
	int rc = libusb_get_device_descriptor(device, &descriptor);
	if (rc != LIBUSB_SUCCESS)
		return USBWBF_Inner_Ret_Libusb2DeviceIo(rc);
	libusb_config_descriptor *raw = nullptr;
	rc = libusb_get_config_descriptor(device, 0, &raw);
	if (rc != LIBUSB_SUCCESS)
		return USBWBF_Inner_Ret_Libusb2DeviceIo(rc);
	ConfigPtr config(raw);
	if (config->bNumInterfaces == 0 || !config->interface)
		return DEVIO_ENUM_FAIL;

	const uint8_t bus = libusb_get_bus_number(device);
	const uint8_t address = libusb_get_device_address(device);
	DeviceEndpoints found;
	bool matched = false;
	for (int i = 0; i < config->bNumInterfaces; ++i) {
		const libusb_interface &intf = config->interface[i];
		for (int a = 0; a < intf.num_altsetting; ++a) {
			const libusb_interface_descriptor &setting = intf.altsetting[a];
			if (setting.bInterfaceClass != kVendorClass)
				continue;
			char candidate[kPathTextSize];
			if (!USBWBF_Inner_MakePath(bus, address, setting.bInterfaceNumber, candidate,
						   sizeof(candidate)))
				continue;
			if (std::strcmp(candidate, path) != 0)
				continue;
			matched = true;
			found.vendorId = descriptor.idVendor;
			found.productId = descriptor.idProduct;
			found.interfaceNumber = setting.bInterfaceNumber;
			/* A value once set is kept. */
			for (int e = 0; e < setting.bNumEndpoints; ++e) {
				const libusb_endpoint_descriptor &ep = setting.endpoint[e];
				const bool interrupt = (ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) ==
						       LIBUSB_TRANSFER_TYPE_INTERRUPT;
				if (interrupt) {
					if (ep.bEndpointAddress == kInterruptInEndpoint)
						found.interruptIn = kInterruptInEndpoint;
				} else if (ep.bEndpointAddress & LIBUSB_ENDPOINT_IN) {
					if (!found.bulkIn)
						found.bulkIn = ep.bEndpointAddress;
				} else if (!found.bulkOut) {
					found.bulkOut = ep.bEndpointAddress;
				}
			}
			break; /* next interface */
		}
	}
	if (!matched || !found.bulkIn || !found.bulkOut)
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
	int rc = libusb_claim_interface(handle, interfaceNumber);
	if (rc == LIBUSB_ERROR_BUSY) {
		(void)libusb_detach_kernel_driver(handle, interfaceNumber);
		rc = libusb_claim_interface(handle, interfaceNumber);
	}
	return USBWBF_Inner_Ret_Libusb2DeviceIo(rc);
}

} /* namespace usbwbf */
} /* namespace cosapi */
