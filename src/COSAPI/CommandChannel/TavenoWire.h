/* Wire constants of the Taveno channel: a 12-byte header with a byte-sum
 * checksum in front of an APDU or raw stream, padded to whole blocks; the
 * reply header carries a frame status of its own. */
#ifndef COSAPI_COMMANDCHANNEL_TAVENOWIRE_H
#define COSAPI_COMMANDCHANNEL_TAVENOWIRE_H

#include <cstddef>
#include <cstdint>

namespace cosapi {
namespace tavenowire {

/* Request: "SAFE" tag(2, BE) command word(2) n(2, BE) checksum(2, BE) body.
 * Reply:   "EFAS" tag(2, BE) status(2, BE)   m(2, BE) checksum(2, BE) body. */
constexpr uint8_t kSendMagic[4] = { 'S', 'A', 'F', 'E' };
constexpr uint8_t kRecvMagic[4] = { 'E', 'F', 'A', 'S' };
constexpr size_t kMagicLength = 4;
constexpr size_t kHeaderLength = 12;
constexpr size_t kTagOffset = 4;
constexpr size_t kChecksumOffset = 10;

/* Frames are padded with zeros to a multiple of the block. */
constexpr size_t kBlockSize = 8192;
/* One request frame is written from a one-block buffer, so a body may hold
 * at most kBlockSize - kHeaderLength bytes. */
constexpr size_t kRequestBufferSize = kBlockSize;
constexpr size_t kReplyBufferSize = 16384;

/* Command words, in the order they are sent. */
constexpr uint8_t kCommandApdu[2] = { 0x70, 0x04 };
constexpr uint8_t kCommandIndexFile[2] = { 0x70, 0x05 };

/* Frame status of a reply. */
constexpr uint16_t kStatusOk = 0;
constexpr uint16_t kStatusCommandInvalid = 1;
constexpr uint16_t kStatusTimeout = 2;
constexpr uint16_t kStatusCommunicateFail = 3;
constexpr uint16_t kStatusBusy = 4;
constexpr uint16_t kStatusTypeInvalid = 5;

/* Reads before a command that stays busy or unanswered times out; the wait
 * before read k + 1 is k milliseconds. */
constexpr unsigned kMaxReadAttempts = 100;

/* Index-file download: records of 8,194 bytes, each sent as three packets
 * of block(2, BE) part(1) length field(2, BE) data. */
constexpr size_t kIndexRecordSize = 8194;
constexpr size_t kIndexPacketHeader = 5;
constexpr size_t kIndexPartCount = 3;
constexpr size_t kIndexPartData[kIndexPartCount] = { 3072, 3072, 2050 };
/* The last part's length field reads 2,048 although 2,050 bytes follow. */
constexpr uint16_t kIndexPartLengthField[kIndexPartCount] = { 0x0C00, 0x0C00, 0x0800 };

/* The quantum-key usage query: 80 EB 00 00 with the key index as data. */
constexpr uint8_t kQuantumKeyUsageIns = 0xEB;
constexpr size_t kQuantumKeyUsageMinReply = 8;

} /* namespace tavenowire */
} /* namespace cosapi */

#endif
