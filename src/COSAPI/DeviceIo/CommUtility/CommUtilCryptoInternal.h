/* Shared pieces of the crypto helper sources: owners for the crypto
 * library's objects and the limits every helper applies. Not part of the
 * C interface. */
#ifndef COSAPI_COMMUTIL_COMMUTILCRYPTOINTERNAL_H
#define COSAPI_COMMUTIL_COMMUTILCRYPTOINTERNAL_H

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/params.h>

#include <cstddef>
#include <cstring>
#include <memory>

#include "COSAPI/DeviceIo/CommUtility/CommUtilRet.h"

namespace cosapi {
namespace crypto {

/* The crypto library counts input bytes in an int. */
constexpr size_t kMaxInput = 0x7fffffff;

template<typename T, void (*Free)(T *)>
struct OsslFree {
	void operator()(T *p) const { Free(p); }
};

using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, OsslFree<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, OsslFree<EVP_MD_CTX, EVP_MD_CTX_free>>;
using MacPtr = std::unique_ptr<EVP_MAC, OsslFree<EVP_MAC, EVP_MAC_free>>;
using MacCtxPtr = std::unique_ptr<EVP_MAC_CTX, OsslFree<EVP_MAC_CTX, EVP_MAC_CTX_free>>;
using EncodeCtxPtr = std::unique_ptr<EVP_ENCODE_CTX, OsslFree<EVP_ENCODE_CTX, EVP_ENCODE_CTX_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, OsslFree<EVP_PKEY, EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, OsslFree<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using ParamBldPtr = std::unique_ptr<OSSL_PARAM_BLD, OsslFree<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using ParamPtr = std::unique_ptr<OSSL_PARAM, OsslFree<OSSL_PARAM, OSSL_PARAM_free>>;
using BnPtr = std::unique_ptr<BIGNUM, OsslFree<BIGNUM, BN_free>>;
/* For private scalars and exponents: wiped before being freed. */
using SecretBnPtr = std::unique_ptr<BIGNUM, OsslFree<BIGNUM, BN_clear_free>>;
using BnCtxPtr = std::unique_ptr<BN_CTX, OsslFree<BN_CTX, BN_CTX_free>>;
using EcGroupPtr = std::unique_ptr<EC_GROUP, OsslFree<EC_GROUP, EC_GROUP_free>>;
using EcPointPtr = std::unique_ptr<EC_POINT, OsslFree<EC_POINT, EC_POINT_clear_free>>;

/* One EVP cipher call over the whole input (init, padding, update, final).
 * iv may be null for modes without one. */
CommUtilRet runCipher(const EVP_CIPHER *cipher, const unsigned char *key,
		      const unsigned char *iv, const unsigned char *in, size_t inLen,
		      unsigned char *out, size_t *outLen, int padding, int encrypt);

/* Hands a finished result of n bytes to an in/out output: a null buffer
 * asks for the length, a short one gets BUFFER_TOO_SMALL; both write n
 * back. */
inline CommUtilRet deliverOutput(const unsigned char *result, size_t n, unsigned char *out,
				 size_t *outLen)
{
	if (!out) {
		*outLen = n;
		return COMMUTIL_OK;
	}
	if (*outLen < n) {
		*outLen = n;
		return COMMUTIL_BUFFER_TOO_SMALL;
	}
	if (n)
		std::memcpy(out, result, n);
	*outLen = n;
	return COMMUTIL_OK;
}

/* The same check before a result is made. COMMUTIL_OK with a buffer means
 * "go on"; ask is set when the caller only asked for the length. */
inline CommUtilRet checkOutput(size_t n, const unsigned char *out, size_t *outLen, bool &ask)
{
	ask = false;
	if (!out) {
		*outLen = n;
		ask = true;
		return COMMUTIL_OK;
	}
	if (*outLen < n) {
		*outLen = n;
		return COMMUTIL_BUFFER_TOO_SMALL;
	}
	return COMMUTIL_OK;
}

/* Registers all ciphers and digests with the crypto library; repeated calls
 * do nothing more. */
void initCryptoLibrary();

} /* namespace crypto */
} /* namespace cosapi */

#endif
