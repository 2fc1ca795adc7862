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
class CmdSet;
class CmdSet_SModule;

class FPModuleFrame
{
public:
	/* CRC-16/KERMIT (reflected 0x1021, init 0, no final XOR); 0 for no bytes. */
	static uint16_t crc16(const unsigned char *data, size_t length);
	/* The 16-bit sum of the lock packets. */
	static uint16_t sum16(const unsigned char *data, size_t length);

	/* The plain body of a module request: its command byte, then its data;
	 * wiped when it goes. */
	static cosapi::crypto::SecretBytes commandBody(const CmdSet_SModule &request);

	/* Appends a caller's ready header and body (encrypted by the caller if
	 * at all) and the CRC of the body. No body behind the header is
	 * ARGUMENTBAD and nothing is appended. */
	static COSRet appendReadyFrame(const unsigned char *ready, size_t length,
				       cosapi::crypto::SecretBytes &out);

	/* Appends one frame around a module request's body (command byte and
	 * data), encrypted when a key is given; a plain one is written straight
	 * from the request. Limits as build. */
	static COSRet buildCommand(const CmdCryptParam *key, const CmdSet_SModule &request,
				   size_t maxFrameLength, cosapi::crypto::SecretBytes &frame);

	/* Appends one frame around the plain body, encrypted when a key is
	 * given. A frame longer than maxFrameLength (so that it or its body
	 * would not fit a 16-bit length field) is DATA_LEN_ERROR. */
	static COSRet build(const CmdCryptParam *key, const unsigned char *plain,
			    size_t plainLength, size_t maxFrameLength,
			    cosapi::crypto::SecretBytes &frame);

	/* The plain body of a received body: decrypted when bit 0 of the flag
	 * is set (no key: ARGUMENTBAD), else copied. Wiped when it is freed. */
	static COSRet openBody(const CmdCryptParam *key, uint8_t flag, const unsigned char *body,
			       size_t length, cosapi::crypto::SecretBytes &plain);

	/* Where a family's received frame keeps its CRC: right behind the body
	 * (anything after it is ignored, as the padded data-in of a SCSI read
	 * needs), or in the last two bytes received. */
	enum class CrcAt { AfterBody, End };

	/* A received frame, pointing into the bytes it was read from. */
	struct Received {
		uint8_t flag = 0;
		const unsigned char *body = nullptr;
		uint16_t bodyLength = 0;
	};

	/* The one reader of received frames. Ten bytes or fewer, a body that
	 * runs past the bytes (or into the CRC), or a CRC that does not match
	 * is RECEIVE_DATA_INVALID. The sync bytes are not examined. */
	static COSRet read(const unsigned char *in, size_t inLength, CrcAt crcAt, Received &frame);

	/* read; a frame without a body (so without a status) is
	 * RECEIVE_DATA_INVALID. */
	static COSRet readReply(const unsigned char *in, size_t inLength, CrcAt crcAt,
				Received &frame);

	/* readReply, then the plain body. */
	static COSRet openReply(const CmdCryptParam *key, const unsigned char *in, size_t inLength,
				CrcAt crcAt, cosapi::crypto::SecretBytes &plain);

	/* A module reply: first plain byte the status, the rest the data. */
	static COSRet deliverStatusReply(const CmdCryptParam *key, const unsigned char *in,
					 size_t inLength, CrcAt crcAt, CmdSet_SModule &reply);

	/* A reply handed up as received (header and body, never decrypted):
	 * all received bytes but the last two, once the frame checks out. With
	 * emptyBodyWhole a frame that announces no body has no CRC and goes up
	 * whole. */
	static COSRet deliverReadyFrame(const unsigned char *in, size_t inLength, CrcAt crcAt,
					bool emptyBodyWhole, CmdSet &reply);
};

#endif
