/* Wire constants of the VERIN fingerprint disk's controller: module frames
 * carried raw in HID reports, every reply ending in a status word. */
#ifndef COSAPI_DISK_VERINWIRE_H
#define COSAPI_DISK_VERINWIRE_H

#include <cstddef>
#include <cstdint>

namespace cosapi {
namespace verinwire {

/* Every frame starts EF 01 FF FF 00 00; the big-endian length of what
 * follows comes next. */
constexpr uint8_t kFrameHead[] = { 0xEF, 0x01, 0xFF, 0xFF, 0x00, 0x00 };
constexpr size_t kFrameHeadLength = sizeof(kFrameHead);

constexpr uint8_t kCmdChallenge = 0xB1;
constexpr uint8_t kCmdVerifyPin = 0xAC;
constexpr uint8_t kCmdLock = 0xAD;
constexpr uint8_t kCmdChangePin = 0xAE;

/* The challenge request and the lock command are fixed frames: length 1,
 * the command, then CRC-16/KERMIT of the command (high byte first) for the
 * challenge, and two zero bytes for the lock. */
constexpr uint8_t kChallengeRequest[] = { 0xEF, 0x01, 0xFF, 0xFF, 0x00, 0x00,
					  0x00, 0x01, 0xB1, 0xA4, 0x02 };
constexpr uint8_t kLockRequest[] = { 0xEF, 0x01, 0xFF, 0xFF, 0x00, 0x00,
				     0x00, 0x01, 0xAD, 0x00, 0x00 };

constexpr size_t kPinLength = 16;
constexpr size_t kPinBlockLength = 32;
/* Length field of the verify and change frames: command, block, two bytes. */
constexpr uint16_t kPinFrameLength = 0x21;
/* The two bytes after the block are sent as zeros. */
constexpr size_t kPinFrameTrailer = 2;
constexpr size_t kPinFrameSize = kFrameHeadLength + 2 + 1 + kPinBlockLength + kPinFrameTrailer;

/* The challenge sits at bytes 9 to 24 of its reply, before the status word. */
constexpr size_t kChallengeOffset = 9;
constexpr size_t kChallengeLength = 16;
constexpr size_t kStatusWordLength = 2;

} /* namespace verinwire */
} /* namespace cosapi */

#endif
