/* Helpers of the CCID reader transport shared by enumeration and connect:
 * pair match, paths with the interface string, path matching with
 * endpoint discovery, and the interface claim and release. */
#ifndef COSAPI_DEVICEIO_CCIDINNER_H
#define COSAPI_DEVICEIO_CCIDINNER_H

#include <libusb.h>

#include <cstddef>
#include <cstdint>

#include "COSAPI/DeviceIo/UsbInterfaceClaim.h"
#include "COSAPI/DeviceIo/DeviceIoRet.h"

namespace cosapi {
namespace ccid {

/* "%04x:%04x:%02x:" and a NUL. */
constexpr size_t kPathPrefixSize = 17;
/* Marker of "no kernel driver was detached". */
constexpr uint8_t kNoDetachedDriver = deviceio::kNoDetachedDriver;

/* What path matching learns about the reader. */
struct ReaderEndpoints {
	uint16_t vendorId = 0;
	uint16_t productId = 0;
	uint8_t interfaceNumber = 0;
	uint8_t bulkIn = 0;
	uint8_t bulkOut = 0;
	uint8_t interruptIn = 0; /* 0 when the interface has none */
};

/* True when (vendorId, productId) is one of the pairs. */
bool CCID_Inner_IsTargetDevice(const uint16_t *vendorIds, const uint16_t *productIds,
			       size_t pairs, uint16_t vendorId, uint16_t productId);
/* Reads string descriptor `index` as ASCII into out (NUL-terminated,
 * empty when there is none or it cannot be read). */
void CCID_Inner_GetStringDescriptor(libusb_device_handle *handle, uint8_t index, char *out,
				    size_t size);
/* Writes "%04x:%04x:%02x:%s"; false if it does not fit. */
bool CCID_Inner_MakePath(uint8_t bus, uint8_t address, uint8_t interfaceNumber,
			 const char *interfaceString, char *out, size_t size);
/* Copies at most 511 characters of the path and cuts it after its third
 * colon: DEVNAME_PARSE_FAIL when it has fewer. */
DeviceIoRet CCID_Inner_CutPath(const char *path, char *out, size_t size);
/* OK when one of the device's CCID interfaces has the path (compared up to
 * the third colon) and both bulk endpoints; fills endpoints. */
DeviceIoRet CCID_Inner_ComparePath(libusb_device *device, const char *path,
				   ReaderEndpoints &endpoints);
/* Claims the interface; when a kernel driver holds it, detaches that and
 * claims again, remembering the interface in marker. */
DeviceIoRet CCID_Inner_claim_interface(libusb_device_handle *handle, uint8_t interfaceNumber,
				       uint8_t &marker);
/* Releases the interface and gives a detached kernel driver its interface
 * back. */
DeviceIoRet CCID_Inner_release_interface(libusb_device_handle *handle, uint8_t interfaceNumber,
					 uint8_t &marker);

} /* namespace ccid */
} /* namespace cosapi */

#endif
