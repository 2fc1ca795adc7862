/* Wire constants of the boot loaders that take the firmware image in
 * triple-DES encrypted 4096-byte blocks, then the image's SHA-256: one
 * extended-length APDU per block (length low byte first), on HID and on the
 * serial module and lock lines alike. */
#ifndef COSAPI_DEVICEAPI_LOADER_ENCRYPTEDBLOCKWIRE_H
#define COSAPI_DEVICEAPI_LOADER_ENCRYPTEDBLOCKWIRE_H

#include <cstddef>
#include <cstdint>

namespace cosapi {
namespace blockwire {

constexpr uint8_t kCla = 0xE0;
constexpr uint8_t kInsDownload = 0x02;
constexpr uint8_t kP1FirstBlock = 0x00;
constexpr uint8_t kP1FurtherBlock = 0x01;
constexpr uint8_t kP1ClosingBlock = 0x02;
constexpr uint8_t kP1Digest = 0x03;
constexpr uint8_t kP2Block = 0x00;
constexpr uint8_t kP2Digest = 0x01;
/* CLA INS P1 P2 00 and the two length bytes. */
constexpr size_t kHeaderLength = 7;

constexpr size_t kPlainBlock = 4096;
/* 3DES block: PKCS#7 adds 1 to 8 bytes. */
constexpr size_t kCipherBlock = 8;
constexpr size_t kCipherCapacity = kPlainBlock + 2 * kCipherBlock;

constexpr size_t kDigestLength = 32;
constexpr uint8_t kDigestTrailer = 0x01;
constexpr size_t kDigestRecordLength = kDigestLength + 1;

/* The key: 16 derived bytes and their first 8 again. */
constexpr size_t kDerivedKeyLength = 16;
constexpr size_t kBlockKeyLength = 24;

/* Version request: E0 04 00 00 with a zero extended Le, low byte first. */
constexpr uint8_t kInsVersion = 0x04;
constexpr unsigned char kVersionRequest[7] = { 0xE0, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00 };

/* Serial lines: the loader command travels as module command 0xEE. */
constexpr uint8_t kModuleCommand = 0xEE;
/* A serial version reply ends with two bytes that are not text. */
constexpr size_t kSerialVersionTrailer = 2;

constexpr uint64_t kCommandTimeoutMs = 1000;

} /* namespace blockwire */
} /* namespace cosapi */

#endif
