/* Constants of the Bluetooth e-wallet transport: the device-name filters of
 * its kinds, the printer's LE service, and the encrypted data block. */
#ifndef COSAPI_DEVICEIO_BTEWALLETWIRE_H
#define COSAPI_DEVICEIO_BTEWALLETWIRE_H

#include <cstddef>
#include <cstdint>

namespace cosapi {
namespace btewallet {

/* Device-name filters of the three kinds. */
constexpr const char *kFilterCommon = "";
constexpr const char *kFilterKeyboard = "kvKeyboard";
constexpr const char *kFilterPrinter = "BR";

constexpr uint32_t kKindCommon = 15;
constexpr uint32_t kKindKeyboard = 39;
constexpr uint32_t kKindPrinter = 60;

/* The printer's service and its two characteristics (0xFF00, 0xFF01 and
 * 0xFF02 on the Bluetooth base UUID). */
constexpr const char *kPrinterService = "0000ff00-0000-1000-8000-00805f9b34fb";
constexpr const char *kPrinterCharacteristic1 = "0000ff01-0000-1000-8000-00805f9b34fb";
constexpr const char *kPrinterCharacteristic2 = "0000ff02-0000-1000-8000-00805f9b34fb";

/* Encrypted block: big-endian payload length, payload, padding bytes whose
 * value is their count, up to a whole number of AES blocks. */
constexpr size_t kLengthFieldSize = 2;
constexpr size_t kBlockSize = 16;
constexpr size_t kKeySize = 32;
constexpr size_t kIvSize = 16;
constexpr size_t kMaxPayload = 0xFFFF;

} /* namespace btewallet */
} /* namespace cosapi */

#endif
