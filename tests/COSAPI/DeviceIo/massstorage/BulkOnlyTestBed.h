/* Emulated USB mass-storage devices for the Bulk-Only transport tests. */
#ifndef TESTS_COSAPI_DEVICEIO_MASSSTORAGE_BULKONLYTESTBED_H
#define TESTS_COSAPI_DEVICEIO_MASSSTORAGE_BULKONLYTESTBED_H

#include <cstdint>
#include <vector>

#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/DeviceIo/MassStorageWire.h"
#include "sim/usb/UsbDeviceDesc.h"

namespace cosapi {
namespace test {

/* The vendor and product the loader enumeration picks out; tests use other values for devices it
   skips. */
constexpr uint16_t kLoaderVendor = COSAPI_USB_VID_DISK_LOADER;
constexpr uint16_t kLoaderProduct = 0x807A;
/* Bit 0x80 marks 0x81 as an IN endpoint; 0x02 has it clear and is OUT. */
constexpr uint8_t kBulkIn = 0x81;
constexpr uint8_t kBulkOut = 0x02;

/* A device with one mass-storage interface: bulk IN 0x81, bulk OUT 0x02. */
inline sim::UsbDeviceDesc massStorageSpec(uint16_t vendorId, uint16_t productId, uint8_t address,
					  uint8_t subClass = 0x06, uint8_t protocol = 0x50,
					  uint8_t interfaceNumber = 0)
{
	/* With the default class 0x08, subclass 0x06 and protocol 0x50 the interface is Bulk-Only.
	   Another subClass or protocol gives an interface the Bulk-Only enumeration skips. */
	sim::UsbDeviceDesc spec;
	spec.vendorId = vendorId;
	spec.productId = productId;
	spec.address = address;
	sim::UsbInterfaceDesc intf{ interfaceNumber, 0, 0x08,
				    { { kBulkIn, sim::kUsbBulk, 512 }, { kBulkOut, sim::kUsbBulk, 512 } } };
	intf.subClass = subClass;
	intf.protocol = protocol;
	spec.interfaces.push_back(intf);
	return spec;
}

inline _deviceContext bulkContext(uint32_t mode, uint64_t timeoutMs = 0)
{
	_deviceContext ctx{};
	ctx.mode = mode;
	/* hasTimeout is set only for a nonzero time, so 0 means no time-out. Every other field, the
	   LUN flag included, stays zero. */
	ctx.hasTimeout = timeoutMs ? 1 : 0;
	ctx.timeout = timeoutMs;
	return ctx;
}

} /* namespace test */
} /* namespace cosapi */

#endif
