/* Wire constants of the disk sector channel shared by the secure disks, the
 * Lumo-family disks and the fingerprint disks: a 512-byte command sector in
 * the data-out of a vendor write command, the disk's answer sector in the
 * data-in of a vendor read command. */
#ifndef COSAPI_COMMANDCHANNEL_DISKSECTORWIRE_H
#define COSAPI_COMMANDCHANNEL_DISKSECTORWIRE_H

#include <cstddef>
#include <cstdint>

namespace cosapi {
namespace diskwire {

constexpr size_t kSectorSize = 512;
constexpr size_t kCommandBlockLength = 16;

/* The command blocks of the framed two-phase exchange. */
constexpr uint8_t kThirdPartyWrite[kCommandBlockLength] = { 0x3B, 0x02, 0x05, 0x00, 0x00, 0x00,
							    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
							    0x00, 0x01, 0x4F, 0x00 };
constexpr uint8_t kThirdPartyRead[kCommandBlockLength] = { 0x3C, 0x01, 0x05, 0x00, 0x00, 0x00,
							   0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
							   0x00, 0x01, 0x4F, 0x00 };

/* Every command sector ends with this trailer at byte 508. */
constexpr size_t kTrailerOffset = 508;
constexpr uint8_t kTrailer[4] = { 0xF6, 0x28, 0x55, 0xAA };

/* Framed request: [BE16 n + 10] 55 AA 00 [command] 00 00 [BE16 n] data CRC. */
constexpr uint8_t kSectorMagic[2] = { 0x55, 0xAA };
constexpr size_t kRequestHeaderLength = 10;
constexpr size_t kCrcLength = 2;
/* Data bytes that fit in front of the trailer. */
constexpr size_t kMaxFramedData = kTrailerOffset - kRequestHeaderLength - kCrcLength; /* 496 */
/* Raw-stream request: [BE16 n + 2] data CRC. */
constexpr size_t kStreamHeaderLength = 2;
constexpr size_t kMaxStreamData = kTrailerOffset - kStreamHeaderLength - kCrcLength; /* 504 */

/* Reply: 3 bytes, echoed command, 1 byte, status, BE16 m, body, CRC. */
constexpr size_t kReplyHeaderLength = 8;
constexpr size_t kReplyCommandOffset = 3;
constexpr size_t kReplyStatusOffset = 5;
constexpr size_t kReplyLengthOffset = 6;
/* A disk still working answers with this marker at the start. */
constexpr uint8_t kIdleMarker[4] = { 0x00, 0xD0, 0x00, 0x01 };

/* Each of the work buffers of one phase; also the most one transfer takes. */
constexpr size_t kWorkBufferSize = 102400;
/* How long the read phase keeps reading an idle disk. */
constexpr uint64_t kIdleLimitMs = 15000;

/* The data-in of a read phase unless the record names another length. */
constexpr uint64_t kDefaultReadLength = kSectorSize;

/* The sector cipher: AES-256 over whole 16-byte blocks. */
constexpr size_t kSectorKeyLength = 32;
constexpr size_t kCipherBlock = 16;

} /* namespace diskwire */
} /* namespace cosapi */

#endif
