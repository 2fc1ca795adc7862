/* Helpers of the HID transport shared by connect and the open device: pair
 * match, paths, path matching with interrupt endpoint discovery, and the
 * interface claim and release around the kernel's HID driver. */
#ifndef COSAPI_DEVICEIO_HIDINNER_H
#define COSAPI_DEVICEIO_HIDINNER_H

#include <libusb.h>

#include <cstddef>
#include <cstdint>

#include "COSAPI/DeviceIo/UsbInterfaceClaim.h"
#include "COSAPI/DeviceIo/DeviceIoRet.h"

namespace cosapi {
namespace hid {

constexpr uint8_t kHidClass = 0x03;
/* Kernel-driver marker: no driver was detached. */
constexpr uint8_t kNoKernelDriver = deviceio::kNoDetachedDriver;
/* Room for "%04x:%04x:%02x" and its NUL. */
constexpr size_t kPathTextSize = 16;

/* What path matching learns about the device. */
struct HidEndpoints {
	uint16_t vendorId = 0;
	uint16_t productId = 0;
	uint8_t interfaceNumber = 0;
	uint8_t in = 0;  /* first interrupt IN endpoint */
	uint8_t out = 0; /* first interrupt OUT endpoint */
};

/* True when (vendorId, productId) is one of the pairs. */
bool Hid_Inner_CheckPidVid(const uint16_t *vendorIds, const uint16_t *productIds, size_t pairs,
			   uint16_t vendorId, uint16_t productId);
/* Writes "%04x:%04x:%02x"; false if it does not fit. */
bool Hid_Inner_MakePath(uint8_t bus, uint8_t address, uint8_t interfaceNumber, char *out,
			size_t size);
/* OK when one of the device's HID settings has the path and its interface
 * has an interrupt endpoint in each direction; fills endpoints. */
DeviceIoRet Hid_Inner_ComparePath(libusb_device *device, const char *path,
				  HidEndpoints &endpoints);
/* Claims the interface; when the kernel holds it, detaches its driver and
 * notes the interface in marker, so that release can give it back. */
DeviceIoRet Hid_Inner_claim_interface(libusb_device_handle *handle, uint8_t interfaceNumber,
				      uint8_t &marker);
/* Releases the interface and re-attaches a driver that the claim detached. */
DeviceIoRet Hid_Inner_release_interface(libusb_device_handle *handle, uint8_t interfaceNumber,
					uint8_t &marker);

} /* namespace hid */
} /* namespace cosapi */

#endif
