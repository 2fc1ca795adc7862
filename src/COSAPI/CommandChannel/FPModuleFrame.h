/* The fingerprint-module frame shared by the WBF, HID, serial and SCSI
 * channels: EF 01 FF FF, 00, encryption flag, BE16 body length, body, and the
 * CRC-16/KERMIT of the body as sent, high byte first. */
#ifndef COSAPI_COMMANDCHANNEL_FPMODULEFRAME_H
#define COSAPI_COMMANDCHANNEL_FPMODULEFRAME_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "COSAPI/COSRet.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretAllocator.h"

class CmdCryptParam;

class FPModuleFrame
{
public:
	/* CRC-16/KERMIT (reflected 0x1021, init 0, no final XOR); 0 for no bytes. */
	static uint16_t crc16(const unsigned char *data, size_t length);
	/* The 16-bit sum of the lock packets. */
	static uint16_t sum16(const unsigned char *data, size_t length);

	/* Appends one frame around the plain body, encrypted when a key is
	 * given. A frame longer than maxFrameLength (so that it or its body
	 * would not fit a 16-bit length field) is DATA_LEN_ERROR. */
	static COSRet build(const CmdCryptParam *key, const unsigned char *plain,
			    size_t plainLength, size_t maxFrameLength,
			    std::vector<unsigned char> &frame);

	/* The plain body of a received body: decrypted when bit 0 of the flag
	 * is set (no key: ARGUMENTBAD), else copied. Wiped when it is freed. */
	static COSRet openBody(const CmdCryptParam *key, uint8_t flag, const unsigned char *body,
			       size_t length, cosapi::crypto::SecretBytes &plain);
};

#endif
