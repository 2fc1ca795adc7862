/* Wire constants of the plain serial channels: the 7361 boot ROM's
 * length-prefixed replies, the simple raw channel and the RWB text lines. */
#ifndef COSAPI_COMMANDCHANNEL_PLAINSERIALWIRE_H
#define COSAPI_COMMANDCHANNEL_PLAINSERIALWIRE_H

#include <cstddef>

namespace cosapi {
namespace plainserialwire {

/* One request or reply of any of the three channels fits this. */
constexpr size_t kExchangeBufferSize = 102400;

/* 7361 reply: 4-byte header whose bytes 2-3 (big-endian) count what follows. */
constexpr size_t kSerial7361HeaderLength = 4;
constexpr size_t kSerial7361LengthOffset = 2;

/* RWB line: 'U', hexadecimal (or command text), line feed. */
constexpr unsigned char kRwbLeadByte = 0x55;
constexpr unsigned char kRwbLineFeed = 0x0A;
/* Shortest reply line: 'U', two status-word bytes as hex, line feed. */
constexpr size_t kRwbMinReplyLength = 6;
constexpr size_t kRwbStatusWordLength = 2;

} /* namespace plainserialwire */
} /* namespace cosapi */

#endif
