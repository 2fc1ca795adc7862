/* Helpers of the vendor-class USB transport shared by enumeration, connect
 * and the open device: paths, path matching with endpoint discovery, and the
 * interface claim. */
#ifndef COSAPI_DEVICEIO_USBWBFINNER_H
#define COSAPI_DEVICEIO_USBWBFINNER_H

#include <libusb.h>

#include <cstddef>
#include <cstdint>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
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
/* True when "%04x:%04x:%02x" of the three is the path. */
bool USBWBF_Inner_PathIs(uint8_t bus, uint8_t address, uint8_t interfaceNumber,
			 const char *path);
/* OK when one of the device's vendor-class settings has the path and its
 * interface has both bulk endpoints; fills endpoints. */
DeviceIoRet USBWBF_Inner_ComparePath(libusb_device *device, const char *path,
				     DeviceEndpoints &endpoints);
/* The enumeration steps shared with the other libusb transports: the
 * paths of the present devices whose (vendor, product) is one of the pairs,
 * each listed with its first setting of interfaceClass; libusb failures go
 * through convert. Arguments are checked by the caller. */
DeviceIoRet USBWBF_Inner_EnumInterfaceClass(uint8_t interfaceClass,
					    DeviceIoRet (*convert)(int libusbResult),
					    const uint16_t *vendorIds, const uint16_t *productIds,
					    size_t pairs, char *buffer, size_t *length,
					    size_t *count);
/* The output rules every USB enumerator shares. `paths` wrote the found
 * paths, each with its NUL, into `data` (its own buffer): a non-empty list
 * gets one more NUL when there is room for it; a null buffer asks for the
 * length and count; a buffer shorter than the list gives BUFFER_TOO_SMALL
 * with the needed length; else the list is copied. */
DeviceIoRet USBWBF_Inner_FinishPathList(ByteWriter &paths, const uint8_t *data, size_t found,
					char *buffer, size_t *length, size_t *count);
/* Claims the interface, detaching a kernel driver that holds it. */
DeviceIoRet USBWBF_Inner_claim_interface(libusb_device_handle *handle, uint8_t interfaceNumber);

} /* namespace usbwbf */
} /* namespace cosapi */

#endif
