/* Wire constants of the fingerprint keys' APDU command sets: the SKF-style
 * set of class 80, the FE set of the HID fingerprint keys and module keys,
 * and the device commands of the HID keys. */
#ifndef COSAPI_KEYAPDU_KEYWIRE_H
#define COSAPI_KEYAPDU_KEYWIRE_H

#include <cstddef>
#include <cstdint>

namespace cosapi {
namespace keywire {

/* The SKF-style fingerprint set. */
constexpr uint8_t kSkfCla = 0x80;
constexpr uint8_t kSkfUserId = 0x7F;
constexpr uint8_t kSkfEnroll = 0xF1;
constexpr uint8_t kSkfVerify = 0xF2;
constexpr uint8_t kSkfDelete = 0xF3;
constexpr uint8_t kSkfAbort = 0xF4;
constexpr uint8_t kSkfState = 0xF5;
constexpr uint8_t kSkfMatchListP1 = 0x01; /* state instruction, P1 01 */
constexpr uint8_t kSkfList = 0xF6;
constexpr uint8_t kSkfListP1 = 0x80;
constexpr size_t kUserIdLength = 32;

/* The FE set. */
constexpr uint8_t kFeCla = 0xFE;
constexpr uint8_t kFeEnroll = 0x71;
constexpr uint8_t kFeVerify = 0x72;
constexpr uint8_t kFeDelete = 0x73;
constexpr uint8_t kFeModuleAbort = 0x74;
constexpr uint8_t kFeState = 0x75;
constexpr uint8_t kFeMatchListP1 = 0x01;
constexpr uint8_t kFeList = 0x76;
constexpr uint8_t kFeListP1 = 0x80;
constexpr uint8_t kFeImageStart = 0x77; /* module keys: enrol image */
constexpr uint8_t kFeImageState = 0x78;
constexpr uint8_t kFeImageChunkP1 = 0x01;
constexpr uint8_t kFeModuleImage = 0x79;
constexpr uint8_t kFeImportModule = 0x7C;
constexpr uint8_t kFeExportModule = 0x7D;
constexpr uint8_t kFeImportData = 0x7E;
constexpr uint8_t kFeExportData = 0x7F;
constexpr uint8_t kFeAbort = 0x10;
constexpr uint8_t kFeDeleteOneP1 = 0x01; /* module keys */
/* The texts that start the FE keys' commands. */
constexpr char kFeEnrollText[] = "u2f enroll fp";
constexpr char kFeVerifyText[] = "u2f verify fp";
constexpr char kFeDeleteText[] = "u2f delete fp";
constexpr size_t kFeTextLength = 13;
constexpr size_t kFeChunkMax = 3400;
/* Module keys name each finger by one entry of this size. */
constexpr size_t kModuleKeyEntry = 32;

/* Finger lists kept by the key classes. */
constexpr size_t kListCapacity = 128;
/* P1/P2 = slot + 1 must fit a byte and must not be 0 (all fingers). */
constexpr uint64_t kMaxDeleteSlot = 254;

/* Device commands of the HID keys. */
constexpr uint8_t kDevCla = 0x80;
constexpr uint8_t kDevSerial = 0x30;
constexpr size_t kDevSerialLe = 25;
constexpr uint8_t kDevWriteSerial = 0x38;
constexpr uint8_t kDevChallengeCla = 0x00;
constexpr uint8_t kDevChallenge = 0xFA;
constexpr uint8_t kDevModuleWord = 0x3A;
constexpr uint8_t kDevModuleSerial = 0x39;
constexpr uint8_t kDevModuleVersionCla = 0xFE;
constexpr uint8_t kDevModuleVersion = 0x77;
/* Serial-number reply: 8 bytes from byte 9 of at least 17. */
constexpr size_t kSerialReplyMin = 17;
constexpr size_t kSerialOffset = 9;
constexpr size_t kSerialLength = 8;

} /* namespace keywire */
} /* namespace cosapi */

#endif
