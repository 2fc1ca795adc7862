/*
 * Shared libusb helpers: reading the device and first-configuration descriptors, picking endpoint
 * addresses from an alternate setting by transfer type and direction, and claiming an interface
 * with a kernel-driver detach that the matching release undoes. The claim and the release share a
 * caller-held marker byte, so both must be called with the same marker.
 */
#include "COSAPI/DeviceIo/UsbInterfaceClaim.h"

namespace cosapi {
namespace deviceio {

DeviceIoRet readDescriptors(libusb_device *device, DeviceIoRet (*convert)(int libusbResult),
			    libusb_device_descriptor &descriptor, usbwbf::ConfigPtr &config)
{
	int rc = libusb_get_device_descriptor(device, &descriptor);
	if (rc != LIBUSB_SUCCESS)
		return convert(rc);
	libusb_config_descriptor *raw = nullptr;
	rc = libusb_get_config_descriptor(device, 0, &raw);
	if (rc != LIBUSB_SUCCESS)
		return convert(rc);
	// config takes the descriptor before the interface check, so it still holds it when ENUM_FAIL
	// is returned.
	config.reset(raw);
	if (config->bNumInterfaces == 0 || !config->interface)
		return DEVIO_ENUM_FAIL;
	return DEVIO_OK;
}

bool isInterrupt(const libusb_endpoint_descriptor &endpoint)
{
	return (endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) == LIBUSB_TRANSFER_TYPE_INTERRUPT;
}

bool isBulk(const libusb_endpoint_descriptor &endpoint)
{
	return (endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) == LIBUSB_TRANSFER_TYPE_BULK;
}

bool isIn(const libusb_endpoint_descriptor &endpoint)
{
	return (endpoint.bEndpointAddress & LIBUSB_ENDPOINT_IN) != 0;
}

bool isNotInterrupt(const libusb_endpoint_descriptor &endpoint)
{
	return !isInterrupt(endpoint);
}

uint8_t firstEndpoint(const libusb_interface_descriptor &setting, EndpointTest wanted)
{
	for (int e = 0; e < setting.bNumEndpoints; ++e)
		if (wanted(setting.endpoint[e]))
			return setting.endpoint[e].bEndpointAddress;
	// 0 means no match, since endpoint descriptors never describe endpoint 0.
	return 0;
}

uint8_t lastEndpoint(const libusb_interface_descriptor &setting, EndpointTest wanted)
{
	uint8_t address = 0;
	for (int e = 0; e < setting.bNumEndpoints; ++e)
		if (wanted(setting.endpoint[e]))
			address = setting.endpoint[e].bEndpointAddress;
	return address;
}

void chooseInOut(const libusb_interface_descriptor &setting, EndpointTest ofType, uint8_t &in,
		 uint8_t &out)
{
	for (int e = 0; e < setting.bNumEndpoints; ++e) {
		const libusb_endpoint_descriptor &ep = setting.endpoint[e];
		if (!ofType(ep))
			continue;
		uint8_t &slot = isIn(ep) ? in : out;
		// A slot preset by the caller or filled earlier is kept; e.g. bulk 0x81 IN, 0x02 OUT, 0x83
		// IN give in 0x81 and out 0x02.
		if (!slot)
			slot = ep.bEndpointAddress;
	}
}

int claimInterfaceDetaching(libusb_device_handle *handle, uint8_t interfaceNumber,
			    uint8_t &marker)
{
	int rc = libusb_claim_interface(handle, interfaceNumber);
	if (rc == LIBUSB_ERROR_BUSY) {
		// The marker is written only when the detach succeeds; the second claim runs either way
		// and its result is returned.
		if (libusb_detach_kernel_driver(handle, interfaceNumber) == LIBUSB_SUCCESS)
			marker = interfaceNumber;
		rc = libusb_claim_interface(handle, interfaceNumber);
	}
	return rc;
}

int releaseInterfaceReattaching(libusb_device_handle *handle, uint8_t interfaceNumber,
				uint8_t &marker)
{
	int rc = libusb_release_interface(handle, interfaceNumber);
	// A failed release keeps the marker so the owed driver can still be reattached later; after an
	// attach attempt the marker is reset whatever that attempt returned.
	if (rc == LIBUSB_SUCCESS && marker != kNoDetachedDriver) {
		rc = libusb_attach_kernel_driver(handle, marker);
		marker = kNoDetachedDriver;
	}
	return rc;
}

} /* namespace deviceio */
} /* namespace cosapi */
