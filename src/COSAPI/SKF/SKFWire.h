/* Wire constants of the SKF smart keys: classes, instructions, algorithm
 * identifiers (GM/T 0006) and record sizes. */
#ifndef COSAPI_SKF_SKFWIRE_H
#define COSAPI_SKF_SKFWIRE_H

#include <cstddef>
#include <cstdint>

namespace skf {

/* CLA bytes: kClaPlain (0x80) for plain commands and kClaSecured (0x84) for secured ones. */
constexpr unsigned char kClaPlain = 0x80;
constexpr unsigned char kClaSecured = 0x84;

/* Instructions. */
constexpr unsigned char kInsSetLabel = 0x02;
/* Every instruction code in this table is even. */
constexpr unsigned char kInsGetDevInfo = 0x04;
constexpr unsigned char kInsDevAuth = 0x10;
constexpr unsigned char kInsChangeDevAuthKey = 0x12;
constexpr unsigned char kInsGetPinInfo = 0x14;
constexpr unsigned char kInsChangePin = 0x16;
constexpr unsigned char kInsVerifyPin = 0x18;
constexpr unsigned char kInsUnlockPin = 0x1A;
constexpr unsigned char kInsClearSecureState = 0x1C;
/* Instructions come in groups of 0x10: device and PIN from 0x10, applications from 0x20, files
   from 0x30, containers from 0x40, RSA from 0x50 and ECC from 0x70. */
constexpr unsigned char kInsCreateApplication = 0x20;
constexpr unsigned char kInsEnumApplication = 0x22;
constexpr unsigned char kInsDeleteApplication = 0x24;
constexpr unsigned char kInsOpenApplication = 0x26;
constexpr unsigned char kInsCloseApplication = 0x28;
constexpr unsigned char kInsCreateFile = 0x30;
constexpr unsigned char kInsDeleteFile = 0x32;
constexpr unsigned char kInsEnumFiles = 0x34;
constexpr unsigned char kInsGetFileInfo = 0x36;
constexpr unsigned char kInsReadFile = 0x38;
/* Writes carry file data in chunks of at most kWriteChunkRoom bytes. */
constexpr unsigned char kInsWriteFile = 0x3A;
constexpr unsigned char kInsCreateContainer = 0x40;
constexpr unsigned char kInsOpenContainer = 0x42;
constexpr unsigned char kInsCloseContainer = 0x44;
constexpr unsigned char kInsEnumContainer = 0x46;
constexpr unsigned char kInsDeleteContainer = 0x48;
constexpr unsigned char kInsGetContainerInfo = 0x4A;
constexpr unsigned char kInsImportCertificate = 0x4C;
constexpr unsigned char kInsExportCertificate = 0x4E;
constexpr unsigned char kInsGenRandom = 0x50;
constexpr unsigned char kInsGenExtRSAKey = 0x52;
constexpr unsigned char kInsGenRSAKeyPair = 0x54;
constexpr unsigned char kInsImportRSAKeyPair = 0x56;
constexpr unsigned char kInsRSASignData = 0x58;
constexpr unsigned char kInsRSAExportSessionKey = 0x5A;
constexpr unsigned char kInsRSAExportSessionKeyEx = 0x5C;
constexpr unsigned char kInsRSAVerify = 0x5E;
constexpr unsigned char kInsExtRSAPubKeyOperation = 0x60;
constexpr unsigned char kInsExtRSAPriKeyOperation = 0x62;
constexpr unsigned char kInsGenECCKeyPair = 0x70;
constexpr unsigned char kInsImportECCKeyPair = 0x72;
constexpr unsigned char kInsECCSignData = 0x74;
constexpr unsigned char kInsECCVerify = 0x76;
constexpr unsigned char kInsECCExportSessionKey = 0x78;
constexpr unsigned char kInsExtECCEncrypt = 0x7A;
constexpr unsigned char kInsExtECCDecrypt = 0x7C;
constexpr unsigned char kInsExtECCSign = 0x7E;
/* ECC and key-agreement instructions carry on from 0x80. */
constexpr unsigned char kInsECCExportSessionKeyEx = 0x80;
constexpr unsigned char kInsGenerateAgreementData = 0x82;
constexpr unsigned char kInsGenerateAgreementDataAndKey = 0x84;
constexpr unsigned char kInsGenerateKey = 0x86;
constexpr unsigned char kInsExportPublicKey = 0x88;
constexpr unsigned char kInsSetSymmKey = 0x8C;
/* Symmetric key and cipher instructions start at 0xA0. */
constexpr unsigned char kInsImportSessionKey = 0xA0;
constexpr unsigned char kInsImportSymmKey = 0xA2;
/* The four encryption steps run 0xA4 to 0xAA. Adding kInsDecryptOffset gives the decryption steps
   0xAC to 0xB2, which end just below kInsDigestInit (0xB4). */
constexpr unsigned char kInsEncryptInit = 0xA4;
constexpr unsigned char kInsEncrypt = 0xA6;
constexpr unsigned char kInsEncryptUpdate = 0xA8;
constexpr unsigned char kInsEncryptFinal = 0xAA;
/* The decryption instructions are the encryption ones raised by 8. */
constexpr unsigned char kInsDecryptOffset = 0x08;
/* Digest and MAC each have init, single-shot, update and final steps, as encryption does. */
constexpr unsigned char kInsDigestInit = 0xB4;
constexpr unsigned char kInsDigest = 0xB6;
constexpr unsigned char kInsDigestUpdate = 0xB8;
constexpr unsigned char kInsDigestFinal = 0xBA;
constexpr unsigned char kInsMacInit = 0xBC;
constexpr unsigned char kInsMac = 0xBE;
constexpr unsigned char kInsMacUpdate = 0xC0;
constexpr unsigned char kInsMacFinal = 0xC2;
constexpr unsigned char kInsDestroySessionKey = 0xC4;
/* The COS-erase command, sent together with the guard block from SKFKeySettings. */
constexpr unsigned char kInsClearCOS = 0xED;

/* Hash identifiers and the codes the commands carry for them. */
constexpr uint32_t kHashSM3 = 1;
/* Hash codes are single bits: SM3 1, SHA1 2, SHA256 4. */
constexpr uint32_t kHashSHA1 = 2;
constexpr uint32_t kHashSHA256 = 4;

/* Symmetric identifiers: family bit and mode. */
constexpr uint32_t kAlgFamilySM1 = 0x100;
/* A family bit sits in bits 8 to 15 and the mode in the low byte, so kSM4_CBC is 0x400 | 0x02. */
constexpr uint32_t kAlgFamilySSF33 = 0x200;
constexpr uint32_t kAlgFamilySM4 = 0x400;
constexpr uint32_t kSM4_ECB = 0x401;
constexpr uint32_t kSM4_CBC = 0x402;
constexpr uint32_t kSM4_CFB = 0x404;
constexpr uint32_t kSM4_OFB = 0x408;
/* Mode 0x10 is the MAC mode, the highest of the five modes isSymmetricAlg accepts. */
constexpr uint32_t kSM4_MAC = 0x410;
/* SM4 keys are 16 bytes. */
constexpr size_t kSm4KeyLength = 16;

/* RSA key records. */
constexpr uint32_t kRsaAlgId = 0x00010000;
/* Upper bound that rsaKeyPair enforces before copying into the key record. */
constexpr uint32_t kRsaMaxBits = 2048;

/* Fixed sizes of records and fields. */
constexpr size_t kDevInfoLength = 234;
/* Labels are at most 32 bytes. */
constexpr size_t kLabelMax = 32;
constexpr size_t kPinInfoLength = 3;
/* Fixed record and reply sizes. kAppOpenReplyLength and kFileInfoLength are the exact lengths the
   reply parser requires. */
constexpr size_t kAppRecordLength = 80;
constexpr size_t kAppOpenReplyLength = 10;
constexpr size_t kFileAttrLength = 44;
constexpr size_t kFileInfoLength = 12;
constexpr size_t kContainerInfoLength = 11;
constexpr size_t kContainerNameMax = 64;
/* Size of the hash between C1 and C2 in ECC cipher blocks. */
constexpr size_t kHashValueLength = 32;
/* File data travels in chunks of this many bytes at most. */
constexpr size_t kFileChunk = 4096;
/* Room for data in a write chunk: ten bytes under kFileChunk. */
constexpr size_t kWriteChunkRoom = 4086;
/* Files are addressed by 16-bit offsets. */
constexpr size_t kFileSpace = 65536;

/* True only for an id that has one known family bit, one of the five mode bits and nothing above
   bit 15. */
inline bool isSymmetricAlg(uint32_t id)
{
	/* 0x402 splits into family 0x400 and mode 0x02 and passes. 0x403 fails on its mode, 0x400
	   fails because mode 0 is not allowed, and 0x300 fails because it is not a single known
	   family. */
	const uint32_t family = id & 0xFF00;
	const uint32_t mode = id & 0xFF;
	/* The mask also rejects ids with high bits set, such as 0x10401, even though their family and
	   mode bytes look valid. */
	return (family == kAlgFamilySM1 || family == kAlgFamilySSF33 || family == kAlgFamilySM4) &&
	       (id & ~0xFFFFu) == 0 &&
	       (mode == 0x01 || mode == 0x02 || mode == 0x04 || mode == 0x08 || mode == 0x10);
}

} /* namespace skf */

#endif
