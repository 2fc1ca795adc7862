/* Wire constants of the boot ROM of a sensor on the vendor-class USB
 * interface: raw commands without any prefix, numbers low byte first; every
 * reply but run's begins with two zero bytes. */
#ifndef COSAPI_DEVICEAPI_LOADER_BOOTROMWIRE_H
#define COSAPI_DEVICEAPI_LOADER_BOOTROMWIRE_H

#include <cstddef>
#include <cstdint>

namespace cosapi {
namespace bootrom {

constexpr uint8_t kStatus = 0x10;
constexpr uint8_t kErase = 0x22;
constexpr uint8_t kWrite = 0x21;
constexpr uint8_t kRun = 0x12;
constexpr uint8_t kRunArgument = 0x01;
constexpr uint8_t kWriteFlag = 0x01;

constexpr uint32_t kFlashStart = 0x80000000u;
constexpr uint32_t kFlashSize = 0x00100000u;

constexpr size_t kEraseLength = 12;
constexpr size_t kWriteHeader = 10;
constexpr size_t kChunk = 4096;

/* A reply that starts with these two bytes confirms the command. */
constexpr size_t kConfirmLength = 2;

} /* namespace bootrom */
} /* namespace cosapi */

#endif
