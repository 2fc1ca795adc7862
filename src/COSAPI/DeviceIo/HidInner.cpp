/*
 * Wraps the vendor-class transport's pair check and path helpers for the HID transport. It adds
 * path matching that also finds interrupt endpoints, and an interface claim and release whose
 * libusb results come back as DeviceIoRet.
 */
#include "COSAPI/DeviceIo/HidInner.h"
#include "COSAPI/DeviceIo/UsbInterfaceClaim.h"

#include "COSAPI/DeviceIo/Hid.h"
#include "COSAPI/DeviceIo/USBWBFInner.h"
#include "COSAPI/DeviceIo/USBWBFLibusb.h"

namespace cosapi {
namespace hid {

/* Pairs and paths are the vendor-class transport's. */
bool Hid_Inner_CheckPidVid(const uint16_t *vendorIds, const uint16_t *productIds, size_t pairs,
			   uint16_t vendorId, uint16_t productId)
{
	// The answer comes entirely from the vendor-class check, so both transports accept the same
	// pairs.
	return usbwbf::USBWBF_Inner_IsEWalletDevice(vendorIds, productIds, pairs, vendorId,
						    productId);
}

bool Hid_Inner_MakePath(uint8_t bus, uint8_t address, uint8_t interfaceNumber, char *out,
			size_t size)
{
	// HID paths therefore have the same form as vendor-class paths, which is why
	// USBWBF_Inner_PathIs can compare them below.
	return usbwbf::USBWBF_Inner_MakePath(bus, address, interfaceNumber, out, size);
}

DeviceIoRet Hid_Inner_ComparePath(libusb_device *device, const char *path,
				  HidEndpoints &endpoints)
{
	if (!device || !path || !*path)
		return DEVIO_ARGUMENTBAD;

	const uint8_t bus = libusb_get_bus_number(device);
	const uint8_t address = libusb_get_device_address(device);
	HidEndpoints found;
	// Only settings of class kHidClass whose bus, address and interface number give the path reach
	// the second lambda. That lambda records the device ids and the setting's interrupt endpoints.
	DeviceIoRet ret = deviceio::matchSettings(
		device, Hid_Inner_Ret_Libusb2DeviceIo,
		[&](const libusb_interface_descriptor &setting) {
			return setting.bInterfaceClass == kHidClass &&
			       usbwbf::USBWBF_Inner_PathIs(bus, address, setting.bInterfaceNumber,
							   path);
		},
		[&](const libusb_device_descriptor &descriptor,
		    const libusb_interface_descriptor &setting) {
			found.vendorId = descriptor.idVendor;
			found.productId = descriptor.idProduct;
			found.interfaceNumber = setting.bInterfaceNumber;
			/* A value once set is kept; bulk endpoints do not count. */
			deviceio::chooseInOut(setting, deviceio::isInterrupt, found.in, found.out);
		});
	if (ret != DEVIO_OK)
		return ret;
	// Zero means no interrupt endpoint of that direction was seen. endpoints is left unchanged
	// unless both directions were found.
	if (!found.in || !found.out)
		return DEVIO_ENUM_FAIL;
	endpoints = found;
	return DEVIO_OK;
}

DeviceIoRet Hid_Inner_claim_interface(libusb_device_handle *handle, uint8_t interfaceNumber,
				          uint8_t &marker)
{
	// A null handle gives ARGUMENTBAD without touching marker.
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
