/* Frame layout of the FIDO keys' HID pass-through: channel id (4), command
 * (1), payload length (2, big-endian), payload. */
#ifndef COSAPI_DEVICEAPI_HIDFIDOWIRE_H
#define COSAPI_DEVICEAPI_HIDFIDOWIRE_H

#include <cstddef>

namespace cosapi {
namespace fido {

constexpr size_t kChannelIdLength = 4;
constexpr size_t kCommandOffset = 4;
constexpr size_t kFrameHeaderLength = 7;
/* The command byte of a received report sits after the channel id. */
constexpr size_t kCommandBytePosition = 4;
constexpr size_t kMaxPayloadLength = 0xFFFF;

} /* namespace fido */
} /* namespace cosapi */

#endif
