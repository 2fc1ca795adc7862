/* Wire constants of the HID e-wallet family: the report channel bytes, the
 * length-prefixed body cipher and the commands of the channel set-up. The
 * report layout itself is the HID key one (HIDKeyWire.h). */
#ifndef COSAPI_COMMANDCHANNEL_HIDEWALLETWIRE_H
#define COSAPI_COMMANDCHANNEL_HIDEWALLETWIRE_H

#include <cstddef>
#include <cstdint>

namespace cosapi {
namespace ewalletwire {

/* Channel byte of plain reports; the e-wallet answers a report on the
 * wrong plain channel with kSwitchChannel and the host flips between the
 * two. */
constexpr uint8_t kPlainChannelA = 0xD0;
constexpr uint8_t kPlainChannelB = 0xC0;
constexpr uint8_t kSwitchChannel = 0xBF;
constexpr size_t kChannelPosition = 4;

/* Enciphered body: BE16 plaintext length, plaintext, k bytes of value k up
 * to the next 16-byte block; AES-256-CBC without further padding. */
constexpr size_t kBlockSize = 16;
constexpr size_t kLengthWidth = 2;
constexpr size_t kAesKeyLength = 32;
constexpr size_t kIvLength = 16;
/* The BE16 length field bounds a body. */
constexpr size_t kMaxPlainLength = 0xFFFF;

/* Channel set-up APDUs (class 80). */
constexpr uint8_t kClass = 0x80;
constexpr uint8_t kInsReadModulus = 0x4A;
constexpr uint8_t kInsReadSignature = 0x4E;
constexpr uint8_t kInsInstallKey = 0x7A;
constexpr uint8_t kInsCloseChannel = 0x7B;
/* Replies to 4A / 4E above this are refused. */
constexpr size_t kMaxKeyReplyLength = 256;
/* Key block wrapped with the e-wallet's RSA key: 00, L, key, BB filler. */
constexpr size_t kKeyBlockLength = 256;
constexpr uint8_t kKeyBlockFiller = 0xBB;
constexpr size_t kMaxChannelKeyLength = 128;
/* Installed channel byte = reply byte 0 - kChannelByteOffset (mod 256). */
constexpr uint8_t kChannelByteOffset = 0x40;
/* Maker verification key: 1024-bit modulus, exponent 65537. */
constexpr size_t kMakerModulusLength = 128;

} /* namespace ewalletwire */
} /* namespace cosapi */

#endif
