/* Device command set shared by every fingerprint module: the one-byte
 * command codes carried in a CmdSet_SModule request, the sizes of their
 * request and reply data, and the fixed values the module firmware expects
 * (the compiled-in defaults of FPModuleDevSettings). */
#ifndef COSAPI_DEVICEAPI_FPMODULEDEVCMD_H
#define COSAPI_DEVICEAPI_FPMODULEDEVCMD_H

#include <cstddef>
#include <cstdint>

namespace cosapi {
namespace fpdev {

/* --- command codes --- */
constexpr uint8_t kCmdSwitchSerialParameter = 0xA0; /* UART modules */
constexpr uint8_t kCmdGetDeviceInfo = 0xA1;
constexpr uint8_t kCmdWriteSN = 0xA2;               /* UART modules */
constexpr uint8_t kCmdCalibrate = 0xA5;             /* UART modules */
constexpr uint8_t kCmdGetProductId = 0xA7;
constexpr uint8_t kCmdGetFirmwareVersion = 0xA9;
constexpr uint8_t kCmdImportCommCryptKey = 0xB0;
constexpr uint8_t kCmdStartChannel = 0xB1;
constexpr uint8_t kCmdFormat = 0xB2;
constexpr uint8_t kCmdSignSM2 = 0xB4;
constexpr uint8_t kCmdSetCommCryptKey = 0xB5;
constexpr uint8_t kCmdGetModuleValue = 0xB7;
constexpr uint8_t kCmdLedOn = 0xF3;
constexpr uint8_t kCmdLedOff = 0xF4;
constexpr uint8_t kCmdGetChipId = 0xFC;
constexpr uint8_t kCmdToLoader = 0xFD;
/* With the erase authorization block: clear the user firmware. Without
 * data it carries the transport's autosuspend option and is never written. */
constexpr uint8_t kCmdClearUserCOS = 0xFE;
constexpr uint8_t kCmdSelectiveSuspend = 0xFE;

/* --- self-test commands --- */
constexpr uint8_t kCmdSelfTest = 0xFE;          /* one mode byte below */
constexpr uint8_t kSelfTestSM4Enabled = 0x01;
constexpr uint8_t kSelfTestSM4Disabled = 0x02;
constexpr uint8_t kSelfTestSM2 = 0x00;
constexpr uint8_t kCmdCheckDeviceValid = 0x08;

/* --- per-finger service commands (TXNA modules) --- */
constexpr uint8_t kCmdSetSelfData = 0x50;
constexpr uint8_t kCmdSetTemplate = 0x51;
constexpr uint8_t kCmdGetTemplate = 0x52;
constexpr uint8_t kCmdSetHash = 0x53;
constexpr uint8_t kCmdGetHash = 0x54;
constexpr uint8_t kCmdSetFingerName = 0x55;
constexpr uint8_t kCmdGetFingerName = 0x56;
constexpr uint8_t kCmdFidoCommand = 0x5F;
constexpr uint8_t kCmdGetMultiFinger = 0xA5;
constexpr uint8_t kCmdSetMultiFinger = 0xA6;
constexpr size_t kSelfDataLength = 32;
constexpr size_t kFingerHashLength = 32;
/* The name field: the name, then zeros; one zero at least. */
constexpr size_t kFingerNameFieldLength = 96;
constexpr size_t kFingerNameMaxLength = kFingerNameFieldLength - 1;
constexpr uint8_t kMultiFingerOn = 0x55;
constexpr uint8_t kMultiFingerOff = 0xFF;

/* --- 0xA1 reply: feature word(4) capacity(1) first index(1) serial(32) --- */
constexpr size_t kInfoFeatureLength = 4;
constexpr size_t kInfoSerialLength = 32;
constexpr size_t kInfoMinLength = kInfoFeatureLength + 1 + 1 + kInfoSerialLength; /* 38 */

/* The feature decoder reads the last 16 bytes of the serial number. */
constexpr size_t kFeatureInfoOffset = 16;
constexpr size_t kFeatureInfoLength = 16;

/* --- other replies --- */
constexpr size_t kProductIdMinLength = 64;      /* 0xA7; id = bytes 0-1, BE */
constexpr size_t kFirmwareVersionMaxLength = 127; /* 0xA9; text without its NUL */
constexpr size_t kModuleValueMinLength = 1;     /* 0xB7 */
constexpr size_t kChipIdLength = 32;            /* 0xFC; shorter ids padded */
constexpr uint8_t kChipIdPad = 0xFF;

/* --- request data --- */
constexpr size_t kLoaderArgumentLength = 4;     /* 0xFD */
constexpr size_t kEraseAuthorizationLength = 128; /* 0xFE */
constexpr size_t kModulePublicKeyLength = 64;   /* SM2, x then y */

/* Baud-rate index of 0xA0: 9600 -> 0 ... 115200 -> 4. */
constexpr uint32_t kBaudRates[] = { 9600, 19200, 38400, 57600, 115200 };
/* 0xA5: 200 bytes alternating 0x55, 0xAA, starting with 0x55. */
constexpr size_t kCalibrateLength = 200;
constexpr uint8_t kCalibrateFirst = 0x55;
constexpr uint8_t kCalibrateSecond = 0xAA;

/* --- channel and timing --- */
/* Time-out of the information and channel-start exchanges. */
constexpr uint64_t kDeviceTimeoutMs = 2000;
/* The read that drops a stale reply before the channel starts. */
constexpr uint64_t kDrainTimeoutMs = 32;

/* --- toLoader selectors --- */
constexpr int kToLoaderV1 = 1;
constexpr int kToLoaderV2 = 3;

/* --- controlLED states --- */
constexpr uint32_t kLedOff = 0;
constexpr uint32_t kLedOn = 1;

/* --- compiled-in defaults of the firmware-defined values ---
 * These stand in until the product installs the values of its modules
 * (FPModuleDevSettings): the module acts on 0xFD and 0xFE only with its
 * own argument and block, and takes only a channel key wrapped under its
 * own public key. */
constexpr uint8_t kDefaultLoaderArgumentV1[kLoaderArgumentLength] = { 0x4C, 0x44, 0x52, 0x01 };
constexpr uint8_t kDefaultLoaderArgumentV2[kLoaderArgumentLength] = { 0x4C, 0x44, 0x52, 0x02 };

constexpr uint8_t kDefaultEraseAuthorization[kEraseAuthorizationLength] = {
	0x03, 0x19, 0x3B, 0x0B, 0xB2, 0x11, 0xE1, 0x41, 0xFA, 0x4C, 0x01, 0x15,
	0xA2, 0x7A, 0x35, 0xE1, 0xD9, 0x6E, 0xB6, 0xE3, 0x37, 0x93, 0x59, 0x62,
	0xB5, 0xA1, 0x82, 0x58, 0x4B, 0xA2, 0x4E, 0xC6, 0xB4, 0x7F, 0x56, 0x75,
	0x9A, 0x63, 0x99, 0xBA, 0x12, 0x3C, 0x77, 0x1C, 0xB0, 0x58, 0xF4, 0x53,
	0x0B, 0xE5, 0x59, 0x5E, 0x87, 0x65, 0x82, 0x19, 0x79, 0xA1, 0x88, 0x6D,
	0x95, 0x0E, 0x71, 0xC8, 0xEB, 0x05, 0x3C, 0x12, 0x5E, 0x71, 0xC2, 0xB8,
	0xE5, 0x90, 0x7E, 0x63, 0x23, 0x31, 0xBA, 0x63, 0x51, 0xD3, 0x5E, 0xC4,
	0x6F, 0x42, 0x37, 0x0D, 0x24, 0x5D, 0x8A, 0x7E, 0xDC, 0xE1, 0x98, 0x49,
	0x51, 0xB9, 0xFE, 0xC8, 0xB1, 0x8C, 0xD5, 0x23, 0x7D, 0xC0, 0x6B, 0x8D,
	0xD9, 0xDC, 0x0F, 0x11, 0x3D, 0xF1, 0xFA, 0xA0, 0xC4, 0xD2, 0xE5, 0x01,
	0xB0, 0x0F, 0x91, 0x6C, 0x38, 0x29, 0x27, 0x4C,
};

/* A point of the SM2 curve whose private key nobody holds. */
constexpr uint8_t kDefaultModulePublicKey[kModulePublicKeyLength] = {
	0x41, 0xEC, 0x27, 0xF3, 0x9C, 0xF8, 0xD3, 0x7A, 0x05, 0x32, 0xCD, 0xEB, 0x86, 0x71, 0x25, 0x34,
	0x45, 0x88, 0x4F, 0x41, 0xE0, 0x0F, 0x58, 0xEB, 0x05, 0x6B, 0x1E, 0x15, 0x18, 0x97, 0x73, 0x65,
	0x50, 0x64, 0x7C, 0xA7, 0xDC, 0x96, 0xB0, 0xD0, 0x0F, 0xA9, 0x81, 0xBF, 0x55, 0x1C, 0xC5, 0x34,
	0xFC, 0x28, 0x00, 0xE6, 0x4E, 0x8F, 0xA1, 0xAE, 0x0B, 0xBD, 0x56, 0xD6, 0x57, 0x71, 0xDF, 0x36,
};

/* The key that checks a sensor-only module's answer to the host's challenge
 * (SM2, x then y). A point of the SM2 curve whose private key nobody holds:
 * until the product installs its modules' key, no sensor-only module
 * authenticates. */
constexpr uint8_t kDefaultModuleAuthPublicKey[kModulePublicKeyLength] = {
	0x41, 0x5B, 0x44, 0xAA, 0x08, 0x03, 0x20, 0xAE, 0xE2, 0xD6, 0xF2, 0x31, 0xB1, 0x75, 0x2E, 0x7F,
	0xAD, 0xED, 0xE0, 0x2E, 0x1E, 0x9F, 0x93, 0x24, 0x7A, 0x30, 0x36, 0xD9, 0x3A, 0x4A, 0x50, 0x7B,
	0x11, 0x70, 0xA5, 0xBC, 0x71, 0xE8, 0x08, 0xDA, 0xD2, 0x04, 0x7A, 0xDB, 0x32, 0xD2, 0x93, 0xC7,
	0xA7, 0xE4, 0x26, 0x1E, 0x67, 0x01, 0x1D, 0x16, 0x0F, 0x48, 0x5A, 0xB3, 0x0A, 0xBD, 0xB6, 0x5C,
};

} /* namespace fpdev */
} /* namespace cosapi */

#endif
