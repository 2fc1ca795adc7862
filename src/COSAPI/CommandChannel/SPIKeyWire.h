/* Wire constants of the SPI key channel. */
#ifndef COSAPI_COMMANDCHANNEL_SPIKEYWIRE_H
#define COSAPI_COMMANDCHANNEL_SPIKEYWIRE_H

#include <cstddef>
#include <cstdint>

namespace cosapi {
namespace spikeywire {

/* "KRVN" and the single-frame marker, both ways. */
constexpr unsigned char kTag[5] = { 'K', 'R', 'V', 'N', 0xC0 };
constexpr uint64_t kPollIntervalMs = 100;
constexpr uint64_t kReadSize = 256;
constexpr uint64_t kLengthWidth = 2;
constexpr uint64_t kTimeoutMs = 10000;
/* Widest length field the read phase accepts from a record. */
constexpr uint64_t kMaxLengthWidth = 8;
/* Each of the adapter's request and reply buffers. */
constexpr size_t kBufferSize = 102400;
/* The pause after every successful read phase of the SPI key device type. */
constexpr uint64_t kKeyPostReadSleepMs = 200;

} /* namespace spikeywire */
} /* namespace cosapi */

#endif
