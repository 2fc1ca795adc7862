/* Wire constants of the fingerprint-module family: the module frame, the
 * lock packet and the "KRVN"-tagged frame that the vendor-class USB modules
 * and keys put around their requests and replies. */
#ifndef COSAPI_COMMANDCHANNEL_FPMODULEWIRE_H
#define COSAPI_COMMANDCHANNEL_FPMODULEWIRE_H

#include <cstddef>
#include <cstdint>

namespace cosapi {
namespace fpwire {

/* Module frame: sync(4) reserved(1) flag(1) bodyLength(2, BE) body CRC(2, BE). */
constexpr uint8_t kSync[4] = { 0xEF, 0x01, 0xFF, 0xFF };
constexpr size_t kSyncLength = 4;
constexpr size_t kFrameHeaderLength = 8;
constexpr size_t kFrameCrcLength = 2;
constexpr size_t kFrameOverhead = kFrameHeaderLength + kFrameCrcLength;
constexpr size_t kFrameFlagOffset = 5;
constexpr size_t kFrameBodyLengthOffset = 6;
constexpr uint8_t kFrameReserved = 0x00;
constexpr uint8_t kFlagPlain = 0x00;
constexpr uint8_t kFlagEncrypted = 0x01;
/* A receiver only looks at bit 0 of the flag. */
constexpr uint8_t kFlagEncryptedBit = 0x01;
constexpr size_t kMaxField16 = 0xFFFF;
/* A ready-frame reply must hold a header, a body byte and the CRC; a
 * shorter one is refused as a bad argument before it is read. */
constexpr size_t kReadyFrameMinReply = kFrameOverhead + 1;

/* Channel cipher: SM4-CBC, PKCS#7; key and IV are the first 16 bytes of the
 * channel key record's buffers. */
constexpr size_t kCipherBlock = 16;
constexpr size_t kCipherKeyLength = 16;
constexpr size_t kCipherIvLength = 16;

/* Serial low-power wake prefix, written in front of every frame. */
constexpr uint8_t kWakePrefix[2] = { 0xFF, 0xFF };

/* Tagged frame: tag(5) length(2, BE) payload. */
constexpr uint8_t kTagLetters[4] = { 'K', 'R', 'V', 'N' };
constexpr uint8_t kTagLast = 0xC0;      /* single frame, or last cascade chunk */
constexpr uint8_t kTagMore = 0xC1;      /* cascade chunk, more follow */
constexpr size_t kTagLength = 5;
constexpr size_t kTagLengthWidth = 2;
constexpr size_t kTagHeaderLength = kTagLength + kTagLengthWidth;
constexpr size_t kCascadeChunkPayload = 53;

/* Lock packet: sync(2) address(4) id(1) L(2, BE) content(L-2) sum(2, BE). */
constexpr uint8_t kLockSync[2] = { 0xEF, 0x01 };
constexpr size_t kLockAddressOffset = 2;
constexpr size_t kLockAddressLength = 4;
constexpr size_t kLockIdOffset = 6;
constexpr size_t kLockLengthOffset = 7;
constexpr size_t kLockHeaderLength = 9;
constexpr size_t kLockSumLength = 2;
constexpr uint8_t kLockIdCommand = 0x01;
constexpr uint8_t kLockIdData = 0x02;
constexpr uint8_t kLockIdAck = 0x07;
constexpr uint8_t kLockIdEndOfData = 0x08;
/* A ready-packet reply holds at least the header and the sum (11 bytes); a
 * shorter one is refused as a bad argument before it is read. */
constexpr size_t kLockReadyMinReply = kLockHeaderLength + kLockSumLength;

/* Every buffer of one exchange. */
constexpr size_t kExchangeBufferSize = 102400;

} /* namespace fpwire */
} /* namespace cosapi */

#endif
