/* Records exchanged by the smart-key (SKF) operations, laid out as the key's
 * GM/T 0016 records: multi-byte numbers in host order unless an operation
 * says it copies the key's bytes unchanged. */
#ifndef COSAPI_API_SKFRECORDS_H
#define COSAPI_API_SKFRECORDS_H

#include <stdint.h>

#include "COSAPI/COSAPIType.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Device information: a verbatim copy of the key's 234-byte reply. */
struct _COSAPI_SKF_DevInfo {
	uint8_t version[2];
	uint8_t specVersion[2];
	char manufacturer[64];
	char issuer[64];
	char label[32];
	char serialNumber[32];
	uint8_t hwVersion[2];
	uint8_t firmwareVersion[2];
	uint32_t algSymCap;
	uint32_t algAsymCap;
	uint32_t algHashCap;
	uint32_t devAuthAlgId;
	uint32_t totalSpace;
	uint32_t freeSpace;
	uint16_t words[3];
	uint8_t bytes[2];
	uint16_t lastWord;
};

/* The key's three PIN bytes as they come. */
struct _COSAPI_SKF_PinInfo {
	uint8_t maxRetryCount;
	uint8_t remainRetryCount;
	uint8_t defaultPin;
};

struct _COSAPI_SKF_AppOpenInfo {
	uint32_t appId;
	uint8_t value1;
	uint8_t value2;
	uint16_t value3;
	uint16_t value4;
};

struct _COSAPI_SKF_FileAttr {
	char fileName[32];
	uint32_t fileSize;
	uint32_t readRights;
	uint32_t writeRights;
};

struct _COSAPI_SKF_FileInfo {
	uint32_t fileSize;
	uint32_t readRights;
	uint32_t writeRights;
};

#pragma pack(push, 1)
struct _COSAPI_SKF_ContainerInfo {
	uint8_t type;
	uint32_t value1;
	uint32_t value2;
	uint8_t value3;
	uint8_t value4;
};
#pragma pack(pop)

/* RSA private key: n and d fill the first bits/8 bytes of their fields, the
 * CRT values the first bits/16 bytes; at most 2,048 bits. */
struct _COSAPI_SKF_RSAPRIVATEKEYBLOB {
	uint32_t algId;
	uint32_t bitLen;
	uint8_t modulus[256];
	uint8_t publicExponent[4];
	uint8_t privateExponent[256];
	uint8_t prime1[128];
	uint8_t prime2[128];
	uint8_t prime1Exponent[128];
	uint8_t prime2Exponent[128];
	uint8_t coefficient[128];
};

/* Application creation: the numbers travel big-endian, the rest as stored.
 * The PINs travel in clear in this command. */
struct Struct_cosAPPLICATIONINFO {
	char appName[32];
	char adminPin[16];
	uint32_t adminPinRetryCount;
	char userPin[16];
	uint32_t userPinRetryCount;
	uint32_t createFileRights;
	uint8_t value1;
	uint8_t value2;
	uint16_t value3;
};

#ifdef __cplusplus
}
#endif

#endif
