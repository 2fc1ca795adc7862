/* Wire constants of the 7361 chip's boot ROM on a serial line: command
 * frames "R", opcode, a 16-bit offset, a 16-bit length (high bytes first)
 * and data; replies of two ignored bytes, a 16-bit length and the data. */
#ifndef COSAPI_DEVICEAPI_LOADER_ROM7361WIRE_H
#define COSAPI_DEVICEAPI_LOADER_ROM7361WIRE_H

#include <cstddef>
#include <cstdint>

namespace cosapi {
namespace rom7361 {

constexpr uint8_t kLead = 'R';
constexpr size_t kCommandHeader = 6;
constexpr size_t kReplyHeader = 4;
constexpr size_t kReplyLengthOffset = 2;

constexpr uint8_t kOpReadVersion = 0x14;
constexpr uint8_t kOpSetBaud = 0x10;
constexpr uint8_t kOpSetBase = 0x20;
constexpr uint8_t kOpReadMemory = 0x30;
constexpr uint8_t kOpWriteMemory = 0x31;
constexpr uint8_t kOpErasePages = 0x42;
constexpr uint8_t kOpProgram = 0x45;
constexpr uint8_t kOpConfigEnable = 0x81;
constexpr uint8_t kOpDigestStart = 0x82;
constexpr uint8_t kOpDigestRead = 0x83;
constexpr uint8_t kOpSoftReset = 0x84;

/* Reply data asked for by the commands without data. */
constexpr uint16_t kVersionAsked = 36;
constexpr uint16_t kBaseAsked = 4;
constexpr uint16_t kMemoryAsked = 512;
constexpr uint16_t kDigestAsked = 32;

constexpr uint64_t kShortTimeoutMs = 3000;
constexpr uint64_t kTimeoutMs = 5000;
constexpr uint64_t kLongTimeoutMs = 20000;

/* The download. */
constexpr uint32_t kDefaultDownloadBase = 0x10001000;
constexpr uint16_t kRamBase = 0x2000;
constexpr uint16_t kBootConfigOffset = 0x04BC;
constexpr uint16_t kRoutineOffset = 0x2000;
constexpr uint16_t kMarkerOffset = 0x3000;
constexpr unsigned char kSuccessMarker[4] = { 0xAA, 0x55, 0xAA, 0x55 };
constexpr uint32_t kErasePages = 59;
constexpr size_t kProgramChunk = 2048;
constexpr uint8_t kDigestMode = 0;
constexpr size_t kDigestLength = 32;

/* Baud rates the ROM takes, and their divisor bytes. */
struct BaudEntry {
	uint32_t baud;
	unsigned char bytes[3];
};
constexpr BaudEntry kBaudTable[] = {
	{ 9600, { 0x01, 0x04, 0x1B } },  { 19200, { 0x00, 0x82, 0x0D } },
	{ 38400, { 0x00, 0x41, 0x07 } }, { 57600, { 0x00, 0x2B, 0x1A } },
	{ 115200, { 0x00, 0x15, 0x2D } },
};

inline uint16_t get_base_address(uint32_t address)
{
	return static_cast<uint16_t>(address >> 16);
}

inline uint16_t get_offset_address(uint32_t address)
{
	return static_cast<uint16_t>(address & 0xFFFF);
}

} /* namespace rom7361 */
} /* namespace cosapi */

#endif
