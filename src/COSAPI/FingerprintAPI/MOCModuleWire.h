/* The finger commands of match-on-chip modules, whatever transport carries
 * them: command bytes, payload and reply sizes. Numbers on the wire are
 * big-endian. */
#ifndef COSAPI_FINGERPRINTAPI_MOCMODULEWIRE_H
#define COSAPI_FINGERPRINTAPI_MOCMODULEWIRE_H

#include <cstddef>
#include <cstdint>

namespace cosapi {
namespace mocwire {

constexpr uint8_t kCmdEnroll = 0x31;        /* slot(2) count(1) 00 options(1) */
constexpr uint8_t kCmdVerify = 0x32;        /* slot(2) param(2) */
constexpr uint8_t kCmdIdentify = 0x33;      /* one low slot byte per candidate */
constexpr uint8_t kCmdState = 0xF1;         /* verify reply: slot(2) value(2) */
constexpr uint8_t kCmdAbort = 0xF2;
constexpr uint8_t kCmdCalibrate = 0x40;
constexpr uint8_t kCmdDeleteRun = 0x0C;     /* first(2) count(2) */
constexpr uint8_t kCmdDeleteAll = 0x0D;
constexpr uint8_t kCmdIndexTable = 0x1F;    /* reply: slot bitmap, bit 0 first */
constexpr uint8_t kCmdIndexTableBios = 0x1E;
constexpr uint8_t kCmdSysPara = 0xA1;
constexpr uint8_t kCmdCompare = 0xA3;       /* low slot byte of each record */
constexpr uint8_t kCmdImage0 = 0x43;        /* 0x43..0x45: image kinds 0..2 */
constexpr uint8_t kCmdImageChunkStart = 0x46;
constexpr uint8_t kCmdImageChunk = 0x47;    /* 00 00: state; 01 i: chunk i */
constexpr uint8_t kCmdDataWrite = 0xA5;     /* offset(2) length(2) bytes */
constexpr uint8_t kCmdDataRead = 0xA6;      /* offset(2) length(2) */

constexpr size_t kEnrollPayload = 5;
constexpr uint8_t kOptionFirst = 0x04;
constexpr uint8_t kOptionSecond = 0x02;
constexpr uint8_t kOptionThird = 0x01;
constexpr size_t kVerifyPayload = 4;
constexpr size_t kDeletePayload = 4;
constexpr size_t kComparePayload = 2;
constexpr size_t kVerifyStateMin = 4;
constexpr size_t kSysParaSize = 38;
/* The 32-byte index table of the serial, HID and Halbo modules: slots 0-255. */
constexpr size_t kShortIndexTable = 32;
constexpr size_t kSlotsPerByte = 8;

constexpr uint8_t kImageKindChunked = 3;
constexpr uint8_t kChunkStateAsk = 0x00;
constexpr uint8_t kChunkFetch = 0x01;
constexpr size_t kChunkMax = 3400;

/* The module's data area keeps one 64-byte record per slot. */
constexpr size_t kDataRecordSize = 64;

} /* namespace mocwire */
} /* namespace cosapi */

#endif
