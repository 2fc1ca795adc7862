/* Wire constants of the lock-type fingerprint modules' device commands:
 * EF01 command packets to the broadcast address over the serial line and
 * the vendor-class USB interface, class-80 APDUs over HID. */
#ifndef COSAPI_DEVICEAPI_LOCKMODULEDEVWIRE_H
#define COSAPI_DEVICEAPI_LOCKMODULEDEVWIRE_H

#include <cstddef>
#include <cstdint>

namespace cosapi {
namespace lockdev {

/* Every command goes to the module address FF FF FF FF. */
constexpr unsigned char kBroadcastAddress[4] = { 0xFF, 0xFF, 0xFF, 0xFF };

/* Lock packet codes. */
constexpr uint8_t kCodeToLoader = 0xFE;
constexpr uint8_t kCodeEraseApplication = 0x1A;
constexpr uint8_t kCodeSetSystemParameter = 0x0E;
constexpr uint8_t kCodeFirmwareVersion = 0xFB;

/* The boot-loader switch tag of the first serial module, the USB module
 * and the HID module. */
constexpr unsigned char kLoaderTag[4] = { 'K', 'R', 'V', 'N' };
/* Erase data: the whole user application. */
constexpr unsigned char kEraseWhole = 0x01;
/* The UART speed parameter, sent as the speed divided by 9,600. */
constexpr unsigned char kParameterUartSpeed = 0x04;
constexpr uint32_t kSpeedUnit = 9600;
constexpr uint32_t kLowestSpeed = 9600;
constexpr uint32_t kHighestSpeed = 115200;

/* HID APDUs. */
constexpr uint8_t kHidCla = 0x80;
constexpr uint8_t kHidInsFirmwareVersion = 0xFB;
constexpr uint8_t kHidInsToLoader = 0xFE;
constexpr uint8_t kHidInsErase = 0x1A;

/* Time-outs of the commands that do not use the caller's. */
constexpr uint64_t kToLoaderTimeoutMs = 1000;
constexpr uint64_t kVersionTimeoutMs = 1000;
constexpr uint64_t kSpeedTimeoutMs = 800;

/* The toLoader selector that switches to the boot loader. */
constexpr int kToLoaderMode = 1;

/* The version text must leave room for its NUL in the 128-byte field. */
constexpr size_t kMaxVersionText = 127;

} /* namespace lockdev */
} /* namespace cosapi */

#endif
