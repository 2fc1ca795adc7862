/* Wire constants of the simple-disk channel (a fingerprint disk running its
 * loader: one vendor command block per transfer, no command sector) and of
 * the mock-SPI bridge channel. */
#ifndef COSAPI_COMMANDCHANNEL_SIMPLEDISKWIRE_H
#define COSAPI_COMMANDCHANNEL_SIMPLEDISKWIRE_H

#include <cstddef>
#include <cstdint>

namespace cosapi {
namespace simplediskwire {

/* The vendor command block: FC, command byte, then the parameters. */
constexpr uint8_t kVendorOpcode = 0xFC;
constexpr size_t kShortBlockLength = 2;  /* no parameters */
constexpr size_t kLongBlockLength = 16;  /* parameters, zero-filled */
constexpr size_t kMaxParameters = kLongBlockLength - kShortBlockLength; /* 14 */

/* Each phase's work buffer; also the most one transfer carries. */
constexpr size_t kWorkBufferSize = 102400;

} /* namespace simplediskwire */
} /* namespace cosapi */

#endif
