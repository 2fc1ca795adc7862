/* Wire constants of the Halbo module, a fingerprint module behind a USB
 * mass-storage interface: each module frame rides in the data-out of one
 * vendor SCSI command, and the reply frame comes back in the data-in of a
 * second one. */
#ifndef COSAPI_COMMANDCHANNEL_HALBOMODULEWIRE_H
#define COSAPI_COMMANDCHANNEL_HALBOMODULEWIRE_H

#include <cstddef>
#include <cstdint>

namespace cosapi {
namespace halbowire {

/* Both command blocks are 16 bytes; the transport takes the block length
 * as the first byte of its input. */
constexpr size_t kCommandBlockLength = 16;
constexpr uint8_t kWriteCommand[2] = { 0xEF, 0x01 }; /* data-out: one module frame */
constexpr uint8_t kReadCommand[2] = { 0xEF, 0x02 };  /* data-in: the reply frame */
constexpr size_t kRequestPrefixLength = 1 + kCommandBlockLength;

/* Data-in length of a read phase unless the caller asks for another. */
constexpr uint64_t kDefaultReadLength = 1000;
/* What image chunk reads ask for. */
constexpr uint64_t kImageReadLength = 3500;

/* Each of the two work buffers of one phase. */
constexpr size_t kWorkBufferSize = 102400;

} /* namespace halbowire */
} /* namespace cosapi */

#endif
