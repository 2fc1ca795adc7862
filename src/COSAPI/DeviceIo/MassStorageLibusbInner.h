/* Helpers of the USB mass-storage Bulk-Only transport shared by enumeration
 * and connect: which interface settings are Bulk-Only mass storage, and
 * path matching with bulk endpoint discovery. */
#ifndef COSAPI_DEVICEIO_MASSSTORAGELIBUSBINNER_H
#define COSAPI_DEVICEIO_MASSSTORAGELIBUSBINNER_H

#include <libusb.h>

#include <cstdint>

#include "COSAPI/DeviceIo/DeviceIoRet.h"

namespace cosapi {
namespace massstorage {

/* What path matching learns about the device. */
struct BulkOnlyEndpoints {
	uint16_t vendorId = 0;
	uint16_t productId = 0;
	uint8_t interfaceNumber = 0;
	uint8_t bulkIn = 0;
	uint8_t bulkOut = 0;
};

/* Class 8, subclass 1 or 6, protocol 0x50. */
bool MassStorage_Inner_IsBulkOnlySetting(const libusb_interface_descriptor &setting);
/* The interface number of the device's first Bulk-Only setting; false
 * when it has none. */
bool MassStorage_Inner_FirstBulkOnlyInterface(const libusb_config_descriptor &config,
					      uint8_t &interfaceNumber);
/* OK when one of the device's Bulk-Only settings has the path and both
 * bulk endpoints; fills endpoints. ENUM_FAIL otherwise. */
DeviceIoRet MassStorage_Inner_ComparePath_Libusb(libusb_device *device, const char *path,
						 BulkOnlyEndpoints &endpoints);

} /* namespace massstorage */
} /* namespace cosapi */

#endif
