/* Reader commands of the HID multi-card reader (packets 80 cmd slot 00 Lc
 * data, carried in the HID key reports) and what its device API reports. */
#ifndef COSAPI_DEVICEAPI_HIDMULTICARDWIRE_H
#define COSAPI_DEVICEAPI_HIDMULTICARDWIRE_H

#include <cstddef>
#include <cstdint>

namespace cosapi {
namespace multicard {

constexpr uint8_t kPowerOn = 0x20;
constexpr uint8_t kSendApdu = 0x22;
constexpr uint8_t kPowerOff = 0x24;
/* The packet's one length byte. */
constexpr size_t kMaxApduLength = 0xFF;
/* Device information: only the feature word, always 0. */
constexpr uint32_t kSupportedInfo = 0x10;

} /* namespace multicard */
} /* namespace cosapi */

#endif
