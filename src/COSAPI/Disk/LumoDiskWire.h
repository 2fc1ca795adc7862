/* Wire constants of the Lumo-family disks (the Lumo disk, the QELM disk and
 * the tax disk) beyond those they share with the fingerprint disks: their
 * own disk commands, vendor command blocks and sector layouts. */
#ifndef COSAPI_DISK_LUMODISKWIRE_H
#define COSAPI_DISK_LUMODISKWIRE_H

#include <cstddef>
#include <cstdint>

namespace cosapi {
namespace lumodisk {

/* Disk commands. */
constexpr uint8_t kCmdReloadPin = 0x58;
constexpr uint8_t kCmdModuleLoader = 0x7A;
constexpr uint8_t kCmdSerial = 0x7E;
constexpr uint8_t kCmdVersion = 0x7F;

/* Lumo command sector: FE, the action, zeros to 512; no trailer. */
constexpr uint8_t kLockMarker = 0xFE;
constexpr uint8_t kUnlockAction = 0x01;
constexpr uint8_t kLockAction = 0x02;
/* QELM: FE 00 opens partition 1, FE 01 partition 2. */
constexpr uint8_t kUnlockFirst = 0x00;
constexpr uint8_t kUnlockSecond = 0x01;

/* Lumo partition table: 3C 04 02 ... 01 ... 4F; byte 7 the count, then
 * entries of three BE32 values and 16 further bytes. */
constexpr uint8_t kLumoTableBlock[16] = { 0x3C, 0x04, 0x02, 0, 0, 0, 0, 0,
					  0x01, 0,    0,    0, 0, 0, 0x4F, 0 };
constexpr size_t kLumoTableCountAt = 7;
constexpr size_t kLumoEntryRest = 16;
constexpr size_t kLumoEntryLength = 12 + kLumoEntryRest;
/* The library's record of all partitions holds this many. */
constexpr size_t kLumoTableRecord = 4;
/* Partition types the library names; the low nibble of the attribute. */
constexpr uint32_t kLunTypeMask = 0xF;
constexpr uint32_t kLunFieldsNoIndex = 0x1E;

/* Random number: 3C 06 01 ... 01 ... 4F, plain; 32 bytes at offset 2. */
constexpr uint8_t kRandomBlock[16] = { 0x3C, 0x06, 0x01, 0, 0, 0, 0, 0,
				       0x01, 0,    0,    0, 0, 0, 0x4F, 0 };
constexpr size_t kRandomOffset = 2;
constexpr size_t kRandomLength = 32;
/* Disk information: 3C 05 01 ... 01 ... 4F, under the sector key. */
constexpr uint8_t kDiskInfoBlock[16] = { 0x3C, 0x05, 0x01, 0, 0, 0, 0, 0,
					 0x01, 0,    0,    0, 0, 0, 0x4F, 0 };
constexpr size_t kDiskInfoFirstText = 8;
constexpr size_t kDiskInfoSecondText = 16;
constexpr size_t kDiskInfoThirdText = 20;
/* Device authentication: 3B 07 01 ... 01 ... 4F under a key made of the
 * reversed random number; the platform identifier in bytes 0-31, 0B at
 * byte 32, the word from byte 33. */
constexpr uint8_t kDevAuthBlock[16] = { 0x3B, 0x07, 0x01, 0, 0, 0, 0, 0,
					0x01, 0,    0,    0, 0, 0, 0x4F, 0 };
constexpr size_t kDevAuthKeyLength = 32;
constexpr size_t kDevAuthMarkerAt = 32;
constexpr uint8_t kDevAuthMarker = 0x0B;
constexpr size_t kDevAuthWordAt = 33;

/* The version text carries "-v" and then d.dd. */
constexpr char kVersionTag[] = "-v";
constexpr size_t kVersionSpan = 6;
/* The serial-number field of the device information. */
constexpr size_t kSerialField = 32;


/* QELM module firmware: blocks of an 8-byte header (BE16 payload length
 * at bytes 6-7) and the payload; one block per stream sector. */
constexpr size_t kImageHeaderLength = 8;
constexpr size_t kImageLengthAt = 6;
constexpr size_t kMaxImageBlock = 504;
constexpr size_t kStreamCommandAt = 3;
constexpr size_t kStreamStatusAt = 5;

/* Pauses: after a QELM connect and a lock switch, and after the module
 * went to its loader. */
constexpr int kQelmConnectPauseMs = 512;
constexpr int kModuleLoaderPauseMs = 256;

/* Tax disk APDUs: class 80. */
constexpr uint8_t kTaxClass = 0x80;
constexpr uint8_t kTaxChallenge = 0x84;
constexpr uint8_t kTaxInitKey = 0xA0;
constexpr uint8_t kTaxReadProtectKey = 0xA2;
constexpr uint8_t kTaxExportKeys = 0xA4;
constexpr uint8_t kTaxInternalAuth = 0xA6;
constexpr uint8_t kTaxOpenOnline = 0xA8;
constexpr uint8_t kTaxOpenOffline = 0xAC;
constexpr uint8_t kTaxExternalAuth0 = 0xAE;
constexpr uint8_t kTaxExternalAuth3 = 0xAF;
constexpr uint8_t kTaxAuthState = 0xB0;
constexpr uint8_t kTaxClearAuth = 0xB6;
constexpr uint8_t kTaxSetMode = 0xB8;
constexpr uint8_t kTaxGetMode = 0xBA;
constexpr size_t kTaxKeyLength = 64;
constexpr uint8_t kTaxMaxKeyType = 3;
constexpr size_t kTaxAuthStates = 3;
/* One short APDU carries at most this much data. */
constexpr size_t kTaxMaxData = 255;
constexpr size_t kTaxMaxChallenge = 256;

} /* namespace lumodisk */
} /* namespace cosapi */

#endif
