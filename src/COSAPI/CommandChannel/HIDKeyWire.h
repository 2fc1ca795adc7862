/* Wire constants of the HID key family: the fixed-size reports that carry a
 * framed command or reply, their headers and the named device lock. */
#ifndef COSAPI_COMMANDCHANNEL_HIDKEYWIRE_H
#define COSAPI_COMMANDCHANNEL_HIDKEYWIRE_H

#include <cstddef>
#include <cstdint>

namespace cosapi {
namespace hidwire {

/* First report: header(h) [command byte] T(2, BE) data.
 * Following report: header(h) sequence(1) data. */
constexpr uint8_t kHeader[4] = { 'K', 'R', 'V', 'N' };
constexpr size_t kHeaderLength = 4;
constexpr uint8_t kCommandByte = 0xC0;
constexpr uint8_t kSkfCommandByte = 0xD0;
constexpr size_t kCommandBytePosition = 4;
constexpr size_t kReportSize = 64;
constexpr size_t kLengthWidth = 2;
constexpr size_t kSequenceWidth = 1;
/* The largest total a first report can announce. */
constexpr size_t kMaxTotalLength = 0xFFFF;

/* The legacy key: one-byte headers, no command byte, 255-byte reports. */
constexpr uint8_t kLegacySendHeader = 0xF1;
constexpr uint8_t kLegacyRecvHeader = 0xF2;
constexpr size_t kLegacyReportSize = 255;

/* Transfer modes of the HID transport. */
constexpr uint32_t kModeWrite = 1;
constexpr uint32_t kModeRead = 2;

/* Card-reader command class byte. */
constexpr uint8_t kReaderClass = 0x80;

/* Reports dropped (empty, or for another command byte) before a reply is
 * given up, so that a chattering device cannot hold the caller forever. */
constexpr size_t kMaxDroppedReports = 4096;

/* Named lock: prefix + the tail of the device path after its second '&'. */
constexpr const char *kLockPrefix = "COSAPI_Lock_";
constexpr size_t kMaxDeviceNameLength = 512;
constexpr size_t kMaxLockNameLength = 1024;

/* Wrap and join buffers of one exchange. */
constexpr size_t kExchangeBufferSize = 102400;

} /* namespace hidwire */
} /* namespace cosapi */

#endif
