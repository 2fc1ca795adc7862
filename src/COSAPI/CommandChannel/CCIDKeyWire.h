/* Wire constants of the CCID key channel: ISO 7816 APDUs passed through the
 * reader unchanged, with the T=0 status words that ask the host to act. */
#ifndef COSAPI_COMMANDCHANNEL_CCIDKEYWIRE_H
#define COSAPI_COMMANDCHANNEL_CCIDKEYWIRE_H

#include <cstddef>
#include <cstdint>

namespace cosapi {
namespace ccidkeywire {

/* Request and reply buffers of one exchange. */
constexpr size_t kExchangeBufferSize = 102400;

/* Status word: the last two reply bytes, SW1 first. */
constexpr size_t kStatusWordLength = 2;
/* Wrong Le; SW2 is the length the card can give. */
constexpr uint8_t kSw1WrongLength = 0x6C;
/* SW2 more response bytes wait for GET RESPONSE. */
constexpr uint8_t kSw1BytesAvailable = 0x61;

/* GET RESPONSE: CLA INS P1 P2, then Le. */
constexpr uint8_t kGetResponseHeader[4] = { 0x00, 0xC0, 0x00, 0x00 };
constexpr size_t kGetResponseLength = 5;

/* Each GET RESPONSE gives at most 256 bytes, so a reply that fits the
 * buffer never needs more rounds than this; a card that keeps answering
 * 61xx past it is broken. */
constexpr size_t kMaxGetResponseRounds = kExchangeBufferSize / 256;

} /* namespace ccidkeywire */
} /* namespace cosapi */

#endif
