/* Wire constants of the firmware images that are lists of ready commands:
 * APDU records (HID and serial record loaders), module-frame packets (the
 * M630 chip) and "U" text lines (the M630 chip's text download). */
#ifndef COSAPI_DEVICEAPI_LOADER_RECORDIMAGEWIRE_H
#define COSAPI_DEVICEAPI_LOADER_RECORDIMAGEWIRE_H

#include <cstddef>
#include <cstdint>

namespace cosapi {
namespace recordwire {

/* APDU record: CLA INS P1 P2, one byte not read, Lc low byte first, data. */
constexpr size_t kRecordHeader = 7;
constexpr size_t kRecordLcOffset = 5;

/* Module-frame packet: 6 header bytes (not read), body length L high byte
 * first, command byte, L - 1 data bytes, 2 CRC bytes (not read). */
constexpr size_t kPacketLengthOffset = 6;
constexpr size_t kPacketBodyOffset = 8;
constexpr size_t kPacketCrcLength = 2;
constexpr size_t kPacketOverhead = kPacketBodyOffset + kPacketCrcLength;

/* Text line: "U", the command text, a line feed. */
constexpr uint8_t kTextLead = 'U';
constexpr uint8_t kTextEnd = 0x0A;
/* The line framing adds "U" and the line feed around the text, and the
 * whole line must fit the serial exchange buffer. */
constexpr size_t kMaxTextLine = 102400 - 2;

/* Serial record loader: each record travels as module command 0xEE. */
constexpr uint8_t kModuleCommand = 0xEE;
/* A module frame's 16-bit body length. */
constexpr size_t kMaxFrameBody = 0xFFFF;
/* Device information requests (module command 0xEE). */
constexpr unsigned char kFeatureRequest[7] = { 0xE0, 0xEE, 0x00, 0x00, 0x00, 0x00, 0x00 };
constexpr unsigned char kM630FeatureRequest[7] = { 0xE0, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00 };
constexpr unsigned char kResumeQuery[7] = { 0xE0, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00 };
constexpr size_t kM630ReplyMinimum = 4;
/* RWB binary command: the chip to 115,200 baud. */
constexpr unsigned char kSwitchTo115200[5] = { 0x00, 0x60, 0x11, 0x52, 0x00 };
constexpr uint32_t kM630Baud = 115200;

constexpr uint64_t kSerialRecordTimeoutMs = 800;

} /* namespace recordwire */
} /* namespace cosapi */

#endif
