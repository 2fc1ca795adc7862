/* Commands of the secure-element TF card: class 80 extended APDUs. */
#ifndef COSAPI_DEVICEAPI_TFCARD_TFCARDWIRE_H
#define COSAPI_DEVICEAPI_TFCARD_TFCARDWIRE_H

#include <cstddef>
#include <cstdint>

namespace cosapi::tfcard {

constexpr uint8_t kCla = 0x80;
constexpr uint8_t kInsVerifyPin = 0x20;   /* also the retry-count query, empty body */
constexpr uint8_t kInsSetPin = 0x8A;      /* P1 0: initialise, P1 1: change */
constexpr uint8_t kInsPinInitState = 0x8C;
constexpr uint8_t kInsClearPinState = 0x8E;
constexpr uint8_t kP1InitPin = 0x00;
constexpr uint8_t kP1ChangePin = 0x01;
/* Marks the new PIN inside the set-PIN body. */
constexpr uint8_t kNewPinTag = 0x0A;

constexpr size_t kMinPinLength = 1;
constexpr size_t kMaxPinLength = 32;

constexpr uint16_t kStatusOk = 0x9000;

/* Key and certificate store. */
constexpr uint8_t kInsGetKeyId = 0x42;
constexpr uint8_t kInsKeyLoaded = 0x46;
constexpr uint8_t kInsGenKeyPair = 0x48;
constexpr uint8_t kInsExportPubKey = 0x4A;
constexpr uint8_t kInsImportMainKey = 0x4C;
constexpr uint8_t kInsImportWorkKey = 0x4E;
constexpr uint8_t kInsEncrypt = 0x50;
constexpr uint8_t kInsDecrypt = 0x52;
constexpr uint8_t kInsDestroyKey = 0x54;
constexpr uint8_t kInsWhoAmI = 0x56;
constexpr uint8_t kInsWriteCert = 0x82;
constexpr uint8_t kInsReadCert = 0x84;
constexpr uint8_t kInsDeleteCert = 0x86;
constexpr uint8_t kInsFreeSpace = 0x88;
constexpr uint8_t kInsFlashId = 0x92;

/* Chunked exchanges: a header command (P1 00), then data chunks. */
constexpr uint8_t kP1Header = 0x00;
constexpr uint8_t kP1MoreChunks = 0x01;
constexpr uint8_t kP1LastChunk = 0x02;
constexpr size_t kChunkSize = 4000;
/* Lengths the card receives are 16-bit. */
constexpr size_t kMaxStoreLength = 0xFFFF;

/* deleteCert: P1 00 clears the store, P1 01 deletes the named certificate. */
constexpr uint8_t kP1DeleteAll = 0x00;
constexpr uint8_t kP1DeleteOne = 0x01;

constexpr uint32_t kFirstKeySlot = 1;
constexpr uint32_t kLastKeySlot = 3;
/* destroySEKey clears P1 00 to 03 in turn. */
constexpr uint8_t kDestroyLastP1 = 0x03;

/* Key pairs the card generates: algorithm 0 is RSA, 1 the 256-bit curve. */
struct KeyPairParams {
	uint32_t algorithm;
	uint32_t bits;
	uint8_t p1;
	uint8_t p2;
};
constexpr KeyPairParams kKeyPairParams[] = {
	{ 0, 1024, 0x01, 0x00 },
	{ 0, 1152, 0x01, 0x01 },
	{ 0, 2048, 0x01, 0x02 },
	{ 1, 256, 0x02, 0x00 },
};

constexpr size_t kKeyIdLength = 13;
constexpr size_t kSymmKeyLength = 16;
constexpr uint8_t kMainKeyLengthByte = 0x10;
constexpr uint32_t kImportAlgFirst = 1;
constexpr uint32_t kImportAlgLast = 2;

/* Public-key tags of exportPubKey: RSA (128, 144 or 256 bytes) and the
 * 256-bit curve (64 bytes); the reply lengths include the tag. */
constexpr uint8_t kPubKeyTagRsa = 0x01;
constexpr uint8_t kPubKeyTagEcc = 0x02;
constexpr size_t kRsaPubReplyLengths[] = { 129, 145, 257 };
constexpr size_t kEccPubReplyLength = 65;

/* whoAmI: these reply bytes come as digit values 0..9. */
constexpr size_t kWhoAmIDigitsFrom = 9;
constexpr size_t kWhoAmIDigitsTo = 13;
constexpr uint8_t kDigitBase = 0x30;

constexpr size_t kKeyLoadedLength = 2;
constexpr size_t kCertLengthLength = 2;
constexpr size_t kFreeSpaceLength = 3;

} /* namespace cosapi::tfcard */

#endif
