/* Wire constants of the fingerprint disks: their disk commands, the vendor
 * command blocks of their raw exchanges, and the layouts of the sectors
 * they answer with. */
#ifndef COSAPI_DISK_FPDISKWIRE_H
#define COSAPI_DISK_FPDISKWIRE_H

#include <cstddef>
#include <cstdint>

namespace cosapi {
namespace fpdisk {

/* Disk commands (framed sectors). */
constexpr uint8_t kCmdEnroll = 0x01;
constexpr uint8_t kCmdVerify = 0x02;
constexpr uint8_t kCmdDelete = 0x03;
constexpr uint8_t kCmdAbort = 0x04;
constexpr uint8_t kCmdList = 0x05;
constexpr uint8_t kCmdCalibrate = 0x07;
constexpr uint8_t kCmdStateQuery = 0x51;
constexpr uint8_t kCmdPinInfo = 0x52;
constexpr uint8_t kCmdVerifyPin = 0x53;
constexpr uint8_t kCmdChangePin = 0x54;
constexpr uint8_t kCmdFormat = 0x55;
constexpr uint8_t kCmdReadName = 0x56;
constexpr uint8_t kCmdWriteName = 0x57;
constexpr uint8_t kCmdExtraInfo = 0x7E;
constexpr uint8_t kCmdVersion = 0x7F;

/* The byte between old and new PIN in a change. */
constexpr uint8_t kPinSeparator = 0xFF;

/* Fingerprint lists: one capacity for the before and after lists. */
constexpr size_t kListCapacity = 128;

/* Name area: one entry of a length byte and 32 name bytes per slot. */
constexpr size_t kNameEntryLength = 33;
constexpr size_t kMaxNameLength = 32;
constexpr uint64_t kNamedSlots = 200;

/* The state query selector keeps the slot or PIN type in its high nibble;
 * the low nibble says which. */
constexpr uint64_t kSelectorLimit = 16;
constexpr uint8_t kSelectorPin = 0x01;

/* Raw exchanges: 16-byte command blocks. */
constexpr size_t kBlockLength = 16;
constexpr size_t kSector = 512;
/* Vendor channel open and close: 3B 03 05 ... 01 4F 00 with AA 55 or 55 AA. */
constexpr uint8_t kChannelBlock[kBlockLength] = { 0x3B, 0x03, 0x05, 0, 0, 0, 0, 0,
						  0,    0,    0,    0, 0, 0x01, 0x4F, 0 };
constexpr uint8_t kChannelOpen[2] = { 0xAA, 0x55 };
constexpr uint8_t kChannelClose[2] = { 0x55, 0xAA };
/* Boot loader switch: 3B 01 with "BOOTROM". */
constexpr uint8_t kLoaderBlock[2] = { 0x3B, 0x01 };
constexpr char kLoaderText[] = "BOOTROM";
/* Host authentication: 3B 07 01 k with the authentication data; nothing
 * is read back. */
constexpr uint8_t kAuthBlock[3] = { 0x3B, 0x07, 0x01 };
constexpr size_t kMaxAuthData = 511;
constexpr size_t kChallengeLength = 32;
constexpr size_t kChallengeOffset = 32;
constexpr size_t kAuthDataLength = 64;
/* Challenge: 3C 06 01. */
constexpr uint8_t kChallengeBlock[3] = { 0x3C, 0x06, 0x01 };
/* Serial number: 3C 03; byte 0 length (at most 31), then the serial. */
constexpr uint8_t kSerialBlock[2] = { 0x3C, 0x03 };
constexpr size_t kMaxSerialLength = 31;
/* Serial number write: 3B 04, [length][serial] with the trailer. */
constexpr uint8_t kSerialWriteBlock[2] = { 0x3B, 0x04 };
/* Feature word and device name: 3C 05 01; LE32 word, then 24 UTF-16LE
 * characters whose low bytes are the name. */
constexpr uint8_t kFeatureBlock[3] = { 0x3C, 0x05, 0x01 };
constexpr size_t kDeviceNameOffset = 4;
constexpr size_t kDeviceNameCharacters = 24;
/* ISO area: 3B 05 00 / 3C 02 00, LE32 first sector, LE32 sector count. */
constexpr uint8_t kIsoWriteBlock[3] = { 0x3B, 0x05, 0x00 };
constexpr uint8_t kIsoReadBlock[3] = { 0x3C, 0x02, 0x00 };
/* One write carries the block and its data in the transport's buffer. */
constexpr uint64_t kMaxIsoWriteSectors = 199;
/* One read's data-in fills the transport's buffer. */
constexpr uint64_t kMaxIsoReadSectors = 200;

/* Lock state: 3C 04 05 00 00 00 q 00 01; AA 55 locked, 55 AA unlocked. */
constexpr uint8_t kLockQueryBlock[kBlockLength] = { 0x3C, 0x04, 0x05, 0, 0, 0, 0, 0,
						    0x01, 0,    0,    0, 0, 0, 0x4F, 0 };
constexpr size_t kLockQuerySelectorAt = 6;
constexpr uint8_t kLocked[2] = { 0xAA, 0x55 };
constexpr uint8_t kUnlocked[2] = { 0x55, 0xAA };
/* Lock and unlock: 3B 09 03 ... with FE and the action byte. */
constexpr uint8_t kLockBlock[kBlockLength] = { 0x3B, 0x09, 0x03, 0, 0, 0, 0, 0,
					       0x01, 0,    0,    0, 0, 0, 0x4F, 0 };
constexpr uint8_t kLockMarker = 0xFE;
constexpr uint8_t kActionLock = 0x02;
/* The disk's time to switch a partition. */
constexpr int kLockPauseMs = 512;
/* Partition table: read 3C 04 02, write 3B 08. */
constexpr uint8_t kTableReadBlock[3] = { 0x3C, 0x04, 0x02 };
constexpr uint8_t kTableWriteBlock[2] = { 0x3B, 0x08 };
constexpr size_t kTableCountAt = 7;
constexpr size_t kTableEntriesAt = 8;
constexpr size_t kTableEntryLength = 24;
constexpr size_t kMaxTableEntries = 20;
constexpr uint32_t kLunFieldsAll = 0x1F;

/* The disk's time after the vendor channel opens. */
constexpr int kConnectPauseMs = 1100;

/* --- the boot loader (vendor block FC, command byte, parameters) --- */
constexpr uint8_t kQxwHandshake = 0xC0;
constexpr uint8_t kQxwStart = 0xC1;
constexpr uint8_t kQxwErase = 0xC3;
constexpr uint8_t kQxwRead = 0xC4;
constexpr uint8_t kQxwWrite = 0xC5;
/* The handshake's parameters: 04 00 and the last letters of the set's name. */
constexpr uint8_t kHandshakeParameters[6] = { 0x04, 0x00, 'Q', 'X', 'W', 0x00 };
constexpr size_t kLoaderIdentityLength = 4;
constexpr uint8_t kStartUser[4] = { 0x00, 0x00, 0x00, 0x00 };
constexpr uint8_t kRestart[4] = { 0x00, 0x00, 0x01, 0x00 };
constexpr uint16_t kEraseBlock = 0;
constexpr uint16_t kEraseUserFirmware = 2;
/* Flash: 512 KiB; the serial record; the blocks an update erases. */
constexpr uint64_t kFlashSize = 0x80000;
constexpr uint32_t kSerialRecord = 0x79000;
constexpr size_t kSerialRecordLength = 32;
constexpr uint32_t kFirstEraseBlock = 0x7F000;
constexpr uint32_t kEraseStep = 0x1000;
constexpr uint32_t kLastEraseBlock = 0x20000;
/* One flash write carries at most this much. */
constexpr size_t kFlashBlock = 0x8000;

} /* namespace fpdisk */
} /* namespace cosapi */

#endif
