/* Helpers of the vendor-class USB transport shared by enumeration, connect
 * and the open device: paths, path matching with endpoint discovery, and the
 * interface claim. */
#ifndef COSAPI_DEVICEIO_USBWBFINNER_H
#define COSAPI_DEVICEIO_USBWBFINNER_H

#include <libusb.h>

#include <cstddef>
#include <cstdint>

#include "COSAPI/DeviceIo/DeviceIoRet.h"

namespace cosapi {
namespace usbwbf {

constexpr uint8_t kVendorClass = 0xFF;
constexpr uint8_t kInterruptInEndpoint = 0x83;
/* Room for "%04x:%04x:%02x" and its NUL. */
constexpr size_t kPathTextSize = 16;

/* What path matching learns about the device. */
struct DeviceEndpoints {
	uint16_t vendorId = 0;
	uint16_t productId = 0;
	uint8_t interfaceNumber = 0;
	uint8_t bulkIn = 0;
	uint8_t bulkOut = 0;
	uint8_t interruptIn = 0; /* 0x83, or 0 when the interface has none */
};

/* True when (vendorId, productId) is one of the pairs. */
bool USBWBF_Inner_IsEWalletDevice(const uint16_t *vendorIds, const uint16_t *productIds,
				  size_t pairs, uint16_t vendorId, uint16_t productId);
/* Writes "%04x:%04x:%02x"; false if it does not fit. */
bool USBWBF_Inner_MakePath(uint8_t bus, uint8_t address, uint8_t interfaceNumber, char *out,
			   size_t size);
/* OK when one of the device's vendor-class settings has the path and its
 * interface has both bulk endpoints; fills endpoints. */
DeviceIoRet USBWBF_Inner_ComparePath(libusb_device *device, const char *path,
				     DeviceEndpoints &endpoints);
/* Claims the interface, detaching a kernel driver that holds it. */
DeviceIoRet USBWBF_Inner_claim_interface(libusb_device_handle *handle, uint8_t interfaceNumber);

} /* namespace usbwbf */
} /* namespace cosapi */

#endif
