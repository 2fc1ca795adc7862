/* One SM4-CBC key made ready once for many calls: an encrypting and a
 * decrypting context are keyed when the object is made, so a call pays only
 * for its blocks, not for a new context, key schedule or IV setting. The
 * PKCS#7 padding is done here, so neither context keeps a plain block
 * between calls; the key schedules are wiped with the object. */
#ifndef COSAPI_COMMUTIL_COMMUTILCRYPTOKEYEDCIPHER_H
#define COSAPI_COMMUTIL_COMMUTILCRYPTOKEYEDCIPHER_H

#include <openssl/evp.h>

#include <cstddef>
#include <memory>
#include <mutex>

#include "COSAPI/DeviceIo/CommUtility/CommUtilRet.h"

namespace cosapi {
namespace crypto {

class KeyedCipher
{
public:
	static constexpr size_t kKeyLength = 16;
	static constexpr size_t kBlock = 16;

	/* Null when the crypto library refuses the key or has no SM4. */
	static std::unique_ptr<KeyedCipher> sm4Cbc(const unsigned char *key);

	KeyedCipher(const KeyedCipher &) = delete;
	KeyedCipher &operator=(const KeyedCipher &) = delete;

	/* As CommUtil_sm4_cbc with padding on: out needs room for inLen plus
	 * one block. Each direction takes its own lock, so the two may run at
	 * once from different threads. */
	CommUtilRet encrypt(const unsigned char *iv, const unsigned char *in, size_t inLen,
			    unsigned char *out, size_t *outLen);
	CommUtilRet decrypt(const unsigned char *iv, const unsigned char *in, size_t inLen,
			    unsigned char *out, size_t *outLen);

private:
	struct CtxFree {
		void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
	};
	struct Direction {
		std::mutex lock;
		/* Null once a failed call could not be undone. */
		std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx;
		int encrypt = 1;
		/* The context's CBC state: the last cipher block it saw. */
		unsigned char chain[kBlock] = {};

		/* Back to a zero chain after a failed call. */
		bool restart();
	};

	KeyedCipher() = default;

	Direction encrypt_;
	Direction decrypt_;
};

} /* namespace crypto */
} /* namespace cosapi */

#endif
