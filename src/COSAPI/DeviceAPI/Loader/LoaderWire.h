/* Wire constants of the boot loaders of vendor-class USB (WBF) fingerprint
 * modules: the text image taken line by line, the block image taken in
 * summed 4096-byte blocks, and the loader APDUs. */
#ifndef COSAPI_DEVICEAPI_LOADER_LOADERWIRE_H
#define COSAPI_DEVICEAPI_LOADER_LOADERWIRE_H

#include <cstddef>
#include <cstdint>

namespace cosapi {
namespace loaderwire {

/* The trailing selector of updateCOS: 1 is the module update. */
constexpr int kUpdateSelector = 1;

/* Text image: one hexadecimal command per line. */
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;
/* Images are C text: a NUL ends the text wherever it is. */
constexpr uint8_t kTextEnd = 0x00;
constexpr size_t kMaxLineDigits = 2048;
constexpr size_t kMaxLineBytes = kMaxLineDigits / 2;
/* A line's reply is a module frame; its status byte is the first body byte. */
constexpr size_t kLineReplyStatusOffset = 8;

/* Block image: 4096-byte blocks, the last filled with 0xFF, each followed by
 * its 16-bit byte sum, high byte first. */
constexpr size_t kBlockSize = 4096;
constexpr size_t kBlockSumLength = 2;
constexpr size_t kBlockDataLength = kBlockSize + kBlockSumLength;
constexpr uint8_t kBlockFill = 0xFF;

/* Loader APDUs (extended lengths without marker). */
constexpr uint8_t kCla = 0x00;
constexpr uint8_t kInsDownload = 0x32;
constexpr uint8_t kP1DownloadBegin = 0x00;
constexpr uint8_t kP1DownloadBlock = 0x01;
constexpr uint8_t kP1DownloadEnd = 0x02;
constexpr uint8_t kInsDownloadFinish = 0x33;
constexpr uint8_t kInsEraseFirmware = 0x4F;
constexpr uint8_t kInsSerialNumber = 0x30;
constexpr uint8_t kInsFeatureWord = 0x31;
/* Le 0: whatever the loader has. */
constexpr size_t kLeAny = 0;

/* Device information the block loader serves. */
constexpr size_t kSerialNumberCopied = 9;
constexpr size_t kFeatureWordLength = 4;

} /* namespace loaderwire */
} /* namespace cosapi */

#endif
