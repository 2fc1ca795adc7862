/* HMAC over the EVP MAC interface. */
#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoInternal.h"

#include <openssl/core_names.h>

namespace {

using namespace cosapi::crypto;

/* A short output is refused before anything is computed and leaves
 * *outLen as it was. */
CommUtilRet runHmac(const char *digestName, size_t macLen, const unsigned char *key,
		    size_t keyLen, const unsigned char *in, size_t inLen, unsigned char *out,
		    size_t *outLen)
{
	initCryptoLibrary();
	if (!in || inLen == 0 || inLen > kMaxInput || !outLen)
		return COMMUTIL_ARGUMENTBAD;
	// A null key is accepted only with keyLen 0, meaning an empty key.
	if (!key && keyLen != 0)
		return COMMUTIL_ARGUMENTBAD;
	// A length query is answered from macLen alone without reading in, though in must still be
	// non-null and non-empty.
	if (!out) {
		*outLen = macLen;
		return COMMUTIL_OK;
	}
	if (*outLen < macLen)
		return COMMUTIL_BUFFER_TOO_SMALL;

	// The HMAC method is fetched again on every call and freed when the call returns.
	MacPtr mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
	if (!mac)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	MacCtxPtr ctx(EVP_MAC_CTX_new(mac.get()));
	if (!ctx)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	// The digest is named as a string; the length 0 lets the library measure it.
	OSSL_PARAM params[] = {
		OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST,
						 const_cast<char *>(digestName), 0),
		OSSL_PARAM_construct_end(),
	};
	/* An empty key still needs a pointer: a null one means "keep the
	 * previous key" to the MAC. */
	static const unsigned char kNoKey = 0;
	if (EVP_MAC_init(ctx.get(), key ? key : &kNoKey, keyLen, params) != 1)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	if (EVP_MAC_update(ctx.get(), in, inLen) != 1)
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	size_t written = 0;
	// The output size passed is *outLen, at least macLen by now; a result of any length other than
	// macLen is treated as a final failure.
	if (EVP_MAC_final(ctx.get(), out, &written, *outLen) != 1 || written != macLen)
		return COMMUTIL_CRYPTO_FINAL_FAIL;
	*outLen = written;
	return COMMUTIL_OK;
}

} /* namespace */

extern "C" {

CommUtilRet CommUtil_hmac_sha1(const unsigned char *key, size_t keyLen, const unsigned char *in,
			       size_t inLen, unsigned char *out, size_t *outLen)
{
	// SHA-1 gives a 20-byte MAC; each macLen must match the digest named beside it, or every call
	// fails at the final step.
	return runHmac("SHA1", 20, key, keyLen, in, inLen, out, outLen);
}

CommUtilRet CommUtil_hmac_sha256(const unsigned char *key, size_t keyLen,
				 const unsigned char *in, size_t inLen, unsigned char *out,
				 size_t *outLen)
{
	return runHmac("SHA256", 32, key, keyLen, in, inLen, out, outLen);
}

CommUtilRet CommUtil_hmac_sha512(const unsigned char *key, size_t keyLen,
				 const unsigned char *in, size_t inLen, unsigned char *out,
				 size_t *outLen)
{
	return runHmac("SHA512", 64, key, keyLen, in, inLen, out, outLen);
}

} /* extern "C" */
