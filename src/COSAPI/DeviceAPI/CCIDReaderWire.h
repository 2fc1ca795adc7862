/* Constants of the CCID reader and THM loader device APIs: the transport
 * options that ask the reader kind for a card reset, and the bounds of the
 * loader's APDU script. */
#ifndef COSAPI_DEVICEAPI_CCIDREADERWIRE_H
#define COSAPI_DEVICEAPI_CCIDREADERWIRE_H

#include <cstddef>
#include <cstdint>

namespace cosapi {
namespace ccidreader {

constexpr uint32_t kOptionWarmReset = 6;
constexpr uint32_t kOptionColdReset = 7;

/* Script: one hexadecimal case-3 APDU (CLA INS P1 P2 Lc data) a line. */
constexpr char kLineFeed = 0x0A;
constexpr char kCarriageReturn = 0x0D;
constexpr size_t kMaxLineCharacters = 2048;
constexpr size_t kApduHeaderLength = 5; /* CLA INS P1 P2 Lc */
constexpr size_t kLcOffset = 4;

} /* namespace ccidreader */
} /* namespace cosapi */

#endif
