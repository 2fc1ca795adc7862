/* Message digests over the EVP digest interface. */
#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoInternal.h"

#include <openssl/crypto.h>

#include <cstring>

namespace cosapi {
namespace crypto {

// Called at the start of every digest and HMAC; the library does the registration once and the
// result is not checked.
void initCryptoLibrary()
{
	OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
}

} /* namespace crypto */
} /* namespace cosapi */

namespace {

using namespace cosapi::crypto;

/* The digest is computed before the output is looked at; a short output
 * leaves *outLen as it was. */
CommUtilRet runDigest(const EVP_MD *md, const unsigned char *in, size_t inLen,
		      unsigned char *out, size_t *outLen)
{
	// Runs before the argument checks, so even a refused call initialises the library.
	initCryptoLibrary();
	if (!in || inLen == 0 || inLen > kMaxInput || !outLen)
		return COMMUTIL_ARGUMENTBAD;
	if (!md)
		return COMMUTIL_CRYPTO_INIT_FAIL;

	MdCtxPtr ctx(EVP_MD_CTX_new());
	// A failed allocation and a failed init report the same code.
	if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	if (EVP_DigestUpdate(ctx.get(), in, inLen) != 1)
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	// EVP_MAX_MD_SIZE holds any digest the library makes: 20 bytes for SHA-1, 32 for SHA-256 and
	// SM3, 64 for SHA-512.
	unsigned char digest[EVP_MAX_MD_SIZE];
	unsigned int digestLen = 0;
	if (EVP_DigestFinal_ex(ctx.get(), digest, &digestLen) != 1)
		return COMMUTIL_CRYPTO_FINAL_FAIL;

	// A length query still needs the input and hashes it in full before answering.
	if (!out) {
		*outLen = digestLen;
		return COMMUTIL_OK;
	}
	// Unlike deliverOutput, the needed length is not written back: a SHA-256 call with *outLen of
	// 20 returns BUFFER_TOO_SMALL and *outLen stays 20.
	if (*outLen < digestLen)
		return COMMUTIL_BUFFER_TOO_SMALL;
	std::memcpy(out, digest, digestLen);
	*outLen = digestLen;
	return COMMUTIL_OK;
}

} /* namespace */

extern "C" {

CommUtilRet CommUtil_sha1(const unsigned char *in, size_t inLen, unsigned char *out,
			  size_t *outLen)
{
	return runDigest(EVP_sha1(), in, inLen, out, outLen);
}

CommUtilRet CommUtil_sha256(const unsigned char *in, size_t inLen, unsigned char *out,
			    size_t *outLen)
{
	return runDigest(EVP_sha256(), in, inLen, out, outLen);
}

CommUtilRet CommUtil_sha512(const unsigned char *in, size_t inLen, unsigned char *out,
			    size_t *outLen)
{
	return runDigest(EVP_sha512(), in, inLen, out, outLen);
}

CommUtilRet CommUtil_ripemd160(const unsigned char *in, size_t inLen, unsigned char *out,
			       size_t *outLen)
{
	return runDigest(EVP_ripemd160(), in, inLen, out, outLen);
}

CommUtilRet CommUtil_sm3(const unsigned char *in, size_t inLen, unsigned char *out,
			 size_t *outLen)
{
	return runDigest(EVP_sm3(), in, inLen, out, outLen);
}

} /* extern "C" */
