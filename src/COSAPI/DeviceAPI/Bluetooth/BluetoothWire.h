/* Wire constants of the Bluetooth keyboard and printer. Their module
 * commands travel in the fingerprint-module frame (FPModuleWire.h). */
#ifndef COSAPI_DEVICEAPI_BLUETOOTH_BLUETOOTHWIRE_H
#define COSAPI_DEVICEAPI_BLUETOOTH_BLUETOOTHWIRE_H

#include <cstdint>

namespace cosapi {
namespace btwire {

/* Module command that carries the printer's configuration text. */
constexpr uint8_t kSetPrinterConfig = 0x50;

} /* namespace btwire */
} /* namespace cosapi */

#endif
