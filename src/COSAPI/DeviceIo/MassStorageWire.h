/* Wire constants of the mass-storage transports: the SG_IO request of the
 * SCSI generic transport and the Bulk-Only Transport wrappers of the USB
 * mass-storage transport, with the send framing both share. */
#ifndef COSAPI_DEVICEIO_MASSSTORAGEWIRE_H
#define COSAPI_DEVICEIO_MASSSTORAGEWIRE_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/DeviceIo/UsbInterfaceClaim.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"

/* Vendor id of the fingerprint-disk loader ("vendor L"); a build setting
 * like the other vendor ids. */
#ifndef COSAPI_USB_VID_DISK_LOADER
#define COSAPI_USB_VID_DISK_LOADER COSAPI_USB_VID_MAKER
#endif

namespace cosapi {
namespace massstorage {

/* Send framing: one byte n, n command-block bytes, then data to send. */
constexpr size_t kMaxCommandBlock = 16;

/* Every command waits this long when the context names no time-out. */
constexpr uint64_t kDefaultTimeoutMs = 60000;

/* Named mutex of an open device: this prefix and the device path. */
constexpr const char kLockPrefix[] = "MassStorage_Lock_";

/* SCSI generic (SG_IO) request. */
constexpr int kSgInterfaceId = 'S';
constexpr uint8_t kSenseSize = 32;
/* Driver info word: the command ended in a check condition. */
constexpr unsigned kSgInfoCheck = 0x1;

/* sysfs layout scanned for SCSI devices. */
constexpr const char kScsiDevicesDir[] = "/sys/bus/scsi/devices";
constexpr const char kDevDir[] = "/dev";
constexpr size_t kEntrySize = 512;
/* Peripheral device types listed: direct-access disk and CD/DVD. */
constexpr int kTypeDisk = 0;
constexpr int kTypeCdRom = 5;

/* USB mass-storage interface: class 8, subclass RBC (1) or SCSI
 * transparent (6), Bulk-Only protocol. */
constexpr uint8_t kMassStorageClass = 0x08;
constexpr uint8_t kSubclassRbc = 0x01;
constexpr uint8_t kSubclassScsi = 0x06;
constexpr uint8_t kProtocolBulkOnly = 0x50;

/* Product id of the fingerprint-disk loader. */
constexpr uint16_t kDiskLoaderVendorId = COSAPI_USB_VID_DISK_LOADER;
constexpr uint16_t kDiskLoaderProductId = 0x807A;

/* Command Block Wrapper, little-endian, on the bulk OUT endpoint. */
constexpr size_t kCbwSize = 31;
constexpr uint8_t kCbwSignature[4] = { 'U', 'S', 'B', 'C' };
constexpr uint8_t kCbwFlagDataIn = 0x80;
constexpr uint8_t kCbwFlagDataOut = 0x00;

/* Command Status Wrapper, on the bulk IN endpoint. */
constexpr size_t kCswSize = 13;
constexpr size_t kCswTagOffset = 4;
constexpr size_t kCswStatusOffset = 12;
constexpr uint8_t kCswPassed = 0;
constexpr uint8_t kCswFailed = 1;

/* A stalled transfer is cleared and tried again, this many attempts in all. */
constexpr int kStallAttempts = 5;
/* Pause after opening, before the first command. */
constexpr int kSettleMs = 100;
/* Kernel-driver marker when no driver was detached. */
constexpr uint8_t kNoDetachedDriver = deviceio::kNoDetachedDriver;

} /* namespace massstorage */
} /* namespace cosapi */

#endif
