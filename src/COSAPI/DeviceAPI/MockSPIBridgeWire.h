/* Command bytes of the USB-to-SPI bridge. */
#ifndef COSAPI_DEVICEAPI_MOCKSPIBRIDGEWIRE_H
#define COSAPI_DEVICEAPI_MOCKSPIBRIDGEWIRE_H

namespace cosapi {
namespace mockspiwire {

constexpr unsigned char kResetLow = 0x91;
constexpr unsigned char kResetHigh = 0x92;
constexpr unsigned char kChipSelectLow = 0x93;
constexpr unsigned char kChipSelectHigh = 0x94;
constexpr unsigned char kSpiWrite = 0xA1;
constexpr unsigned char kSpiRead = 0xA2;
constexpr unsigned char kIntLevel = 0xA3;
/* getIntLevel asks for one byte: the level of the interrupt line. */
constexpr unsigned char kIntLevelCount = 1;

} /* namespace mockspiwire */
} /* namespace cosapi */

#endif
