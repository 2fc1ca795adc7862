/* The channel cipher of module-frame bodies: SM4-CBC with PKCS#7 padding,
 * with the 16-byte key and IV of the channel key record. */
#ifndef COSAPI_COMMANDCHANNEL_FPMODULECIPHER_H
#define COSAPI_COMMANDCHANNEL_FPMODULECIPHER_H

#include <cstddef>

#include "COSAPI/COSRet.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretAllocator.h"

class CmdCryptParam;

class FPModuleCipher
{
public:
	/* The only channel key length the cipher takes. */
	static constexpr size_t kKeyLength = 16;

	/* Length of the encrypted form of a plain body: the next multiple of
	 * 16, a whole padding block when it already is one. */
	static size_t encryptedLength(size_t plainLength);

	/* A record without key buffers is ARGUMENTBAD, one whose key or IV is
	 * not 16 bytes DATA_LEN_ERROR; cipher failures (a bad
	 * padding included) come back converted, that is CRYPTO_FAIL. */
	static COSRet encrypt(const CmdCryptParam &key, const unsigned char *plain,
			      size_t length, cosapi::crypto::SecretBytes &out);
	static COSRet decrypt(const CmdCryptParam &key, const unsigned char *cipher,
			      size_t length, cosapi::crypto::SecretBytes &out);
};

#endif
