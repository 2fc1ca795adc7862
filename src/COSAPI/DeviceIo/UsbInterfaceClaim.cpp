#include "COSAPI/DeviceIo/UsbInterfaceClaim.h"

namespace cosapi {
namespace deviceio {

int claimInterfaceDetaching(libusb_device_handle *handle, uint8_t interfaceNumber,
			    uint8_t &marker)
{
	int rc = libusb_claim_interface(handle, interfaceNumber);
	if (rc == LIBUSB_ERROR_BUSY) {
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
	if (rc == LIBUSB_SUCCESS && marker != kNoDetachedDriver) {
		rc = libusb_attach_kernel_driver(handle, marker);
		marker = kNoDetachedDriver;
	}
	return rc;
}

} /* namespace deviceio */
} /* namespace cosapi */
