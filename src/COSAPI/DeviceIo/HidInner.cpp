#include "COSAPI/DeviceIo/HidInner.h"
#include "COSAPI/DeviceIo/UsbInterfaceClaim.h"

#include <cstring>

#include "COSAPI/DeviceIo/Hid.h"
#include "COSAPI/DeviceIo/USBWBFInner.h"
#include "COSAPI/DeviceIo/USBWBFLibusb.h"

namespace cosapi {
namespace hid {

/* Pairs and paths are the vendor-class transport's. */
bool Hid_Inner_CheckPidVid(const uint16_t *vendorIds, const uint16_t *productIds, size_t pairs,
			   uint16_t vendorId, uint16_t productId)
{
	return usbwbf::USBWBF_Inner_IsEWalletDevice(vendorIds, productIds, pairs, vendorId,
						    productId);
}

bool Hid_Inner_MakePath(uint8_t bus, uint8_t address, uint8_t interfaceNumber, char *out,
			size_t size)
{
	return usbwbf::USBWBF_Inner_MakePath(bus, address, interfaceNumber, out, size);
}

DeviceIoRet Hid_Inner_ComparePath(libusb_device *device, const char *path,
				  HidEndpoints &endpoints)
{
	if (!device || !path || !*path)
		return DEVIO_ARGUMENTBAD;

	libusb_device_descriptor descriptor;
	int rc = libusb_get_device_descriptor(device, &descriptor);
	if (rc != LIBUSB_SUCCESS)
		return Hid_Inner_Ret_Libusb2DeviceIo(rc);
	libusb_config_descriptor *raw = nullptr;
	rc = libusb_get_config_descriptor(device, 0, &raw);
	if (rc != LIBUSB_SUCCESS)
		return Hid_Inner_Ret_Libusb2DeviceIo(rc);
	usbwbf::ConfigPtr config(raw);
	if (config->bNumInterfaces == 0 || !config->interface)
		return DEVIO_ENUM_FAIL;

	const uint8_t bus = libusb_get_bus_number(device);
	const uint8_t address = libusb_get_device_address(device);
	HidEndpoints found;
	bool matched = false;
	for (int i = 0; i < config->bNumInterfaces; ++i) {
		const libusb_interface &intf = config->interface[i];
		for (int a = 0; a < intf.num_altsetting; ++a) {
			const libusb_interface_descriptor &setting = intf.altsetting[a];
			if (setting.bInterfaceClass != kHidClass)
				continue;
			char candidate[kPathTextSize];
			if (!Hid_Inner_MakePath(bus, address, setting.bInterfaceNumber, candidate,
						sizeof(candidate)))
				continue;
			if (std::strcmp(candidate, path) != 0)
				continue;
			matched = true;
			found.vendorId = descriptor.idVendor;
			found.productId = descriptor.idProduct;
			found.interfaceNumber = setting.bInterfaceNumber;
			/* A value once set is kept; bulk endpoints do not count. */
			for (int e = 0; e < setting.bNumEndpoints; ++e) {
				const libusb_endpoint_descriptor &ep = setting.endpoint[e];
				if ((ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) !=
				    LIBUSB_TRANSFER_TYPE_INTERRUPT)
					continue;
				if (ep.bEndpointAddress & LIBUSB_ENDPOINT_IN) {
					if (!found.in)
						found.in = ep.bEndpointAddress;
				} else if (!found.out) {
					found.out = ep.bEndpointAddress;
				}
			}
			break; /* next interface */
		}
	}
	if (!matched || !found.in || !found.out)
		return DEVIO_ENUM_FAIL;
	endpoints = found;
	return DEVIO_OK;
}

DeviceIoRet Hid_Inner_claim_interface(libusb_device_handle *handle, uint8_t interfaceNumber,
				          uint8_t &marker)
{
	if (!handle)
		return DEVIO_ARGUMENTBAD;
	return Hid_Inner_Ret_Libusb2DeviceIo(
		deviceio::claimInterfaceDetaching(handle, interfaceNumber, marker));
}

DeviceIoRet Hid_Inner_release_interface(libusb_device_handle *handle, uint8_t interfaceNumber,
				   	 uint8_t &marker)
{
	if (!handle)
		return DEVIO_ARGUMENTBAD;
	return Hid_Inner_Ret_Libusb2DeviceIo(
		deviceio::releaseInterfaceReattaching(handle, interfaceNumber, marker));
}

} /* namespace hid */
} /* namespace cosapi */
