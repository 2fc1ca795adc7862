/* The device-command replies every fingerprint module gives, read into the
 * library's records whatever transport carried them: the 0xA1 information
 * block, the 0xB7 module value, the 0xA7 product block, the 0xA9 firmware
 * text and the 0xFC chip id; the output rule of the commands that hand reply
 * data to the caller; and the SM2 wrapping of a channel key. */
#ifndef COSAPI_DEVICEAPI_FPMODULEDEVREPLY_H
#define COSAPI_DEVICEAPI_FPMODULEDEVREPLY_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "COSAPI/COSAPIType.h"

class CmdSet_SModule;

namespace cosapi {
namespace crypto {
class SecretBuffer;
}
}

class FPModuleDevReply
{
public:
	/* 0xA1: stores the requested ones of serial number, feature word,
	 * record capacity and first record index. Nothing is stored from a
	 * reply shorter than 38 bytes (RECEIVE_DATA_INVALID). */
	static COSRet moduleInfo(const CmdSet_SModule &reply, uint32_t flags, _COSAPI_DevInfo &info);
	/* 0xB7: byte 0 into both module values. */
	static COSRet moduleValue(const CmdSet_SModule &reply, _COSAPI_DevInfo &info);
	/* 0xA7: at least 64 bytes, the id in bytes 0-1 big-endian. */
	static COSRet productId(const CmdSet_SModule &reply, _COSAPI_DevInfo &info);
	/* 0xA9: at most 127 bytes of text, stored zero-terminated. */
	static COSRet firmwareVersion(const CmdSet_SModule &reply, _COSAPI_DevInfo &info);
	/* 0xFC: at most 32 bytes, padded with 0xFF. */
	static COSRet chipId(const CmdSet_SModule &reply, _COSAPI_DevInfo &info);

	/* A null output asks for the length; a short one is BUFFER_TOO_SMALL
	 * with the length left as it was. */
	static COSRet copyOut(const unsigned char *data, size_t length, unsigned char *output,
			      size_t *outputLength);

	/* The channel key SM2-encrypted under the module's public key in force
	 * (FPModuleDevSettings), into a buffer of the needed size. */
	static COSRet wrapChannelKey(const unsigned char *key, size_t length,
				     std::unique_ptr<cosapi::crypto::SecretBuffer> &wrapped,
				     size_t &wrappedLength);
};

#endif
