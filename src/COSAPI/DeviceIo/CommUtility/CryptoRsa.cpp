/* RSA with raw keys (modulus, exponent 65537, private exponent): block-wise
 * raw and PKCS#1 v1.5 encryption, and SHA-256 PKCS#1 v1.5 signatures. */
#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoInternal.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretBuffer.h"

#include <openssl/core_names.h>
#include <openssl/rsa.h>

#include <algorithm>

namespace {

using namespace cosapi::crypto;

// Moduli must be whole multiples of 128 bytes (1024 bits).
constexpr size_t kModulusStep = 128;
// PKCS#1 v1.5 encryption padding takes at least 11 bytes, so a 256-byte modulus carries at most
// 245 plain bytes per block.
constexpr size_t kPkcs1Overhead = 11;
constexpr size_t kSha256Len = 32;

bool modulusOk(const unsigned char *n, size_t nLen)
{
	return n && nLen != 0 && nLen % kModulusStep == 0 && nLen <= kMaxInput;
}

/* d == null builds a public key. */
PkeyPtr makeRsaKey(const unsigned char *n, size_t nLen, const unsigned char *d)
{
	// The modulus is read big-endian from nLen bytes. The public exponent is always 65537
	// (RSA_F4).
	BnPtr modulus(BN_bin2bn(n, static_cast<int>(nLen), nullptr));
	BnPtr exponent(BN_new());
	SecretBnPtr privateExponent;
	if (!modulus || !exponent || !BN_set_word(exponent.get(), RSA_F4))
		return nullptr;
	if (d) {
		// The private exponent is read as exactly nLen big-endian bytes into secure-heap memory.
		// Callers ensure this by requiring dLen == nLen.
		privateExponent.reset(BN_secure_new());
		if (!privateExponent ||
		    !BN_bin2bn(d, static_cast<int>(nLen), privateExponent.get()))
			return nullptr;
	}
	ParamBldPtr builder(OSSL_PARAM_BLD_new());
	if (!builder ||
	    !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, modulus.get()) ||
	    !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, exponent.get()) ||
	    (privateExponent && !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_D,
							 privateExponent.get())))
		return nullptr;
	ParamPtr params(OSSL_PARAM_BLD_to_param(builder.get()));
	PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
	if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1)
		return nullptr;
	EVP_PKEY *key = nullptr;
	// A d gives a key pair that can sign and decrypt; without d only the public half is built.
	if (EVP_PKEY_fromdata(ctx.get(), &key, d ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
			      params.get()) != 1)
		return nullptr;
	return PkeyPtr(key);
}

// The input is split into chunks, and each chunk becomes one k-byte block in out. For example,
// with k = 128 and padding, the chunk size is 117, so 300 bytes make 3 chunks (the last holding 66
// bytes) and 384 output bytes. Raw mode needs whole k-byte chunks.
CommUtilRet publicEncrypt(const unsigned char *n, size_t nLen, const unsigned char *in,
			  size_t inLen, unsigned char *out, size_t *outLen, bool pkcs1)
{
	if (!modulusOk(n, nLen) || !in || inLen == 0 || !outLen)
		return COMMUTIL_ARGUMENTBAD;
	const size_t k = nLen;
	const size_t chunk = pkcs1 ? k - kPkcs1Overhead : k;
	if (!pkcs1 && inLen % k != 0)
		return COMMUTIL_ARGUMENTBAD;
	const size_t chunks = (inLen + chunk - 1) / chunk;
	// This keeps k * chunks from overflowing size_t.
	if (chunks > SIZE_MAX / k)
		return COMMUTIL_ARGUMENTBAD;
	bool ask = false;
	// The call returns here when checkOutput reports an error or sets ask, before any key is
	// built.
	CommUtilRet ret = checkOutput(k * chunks, out, outLen, ask);
	if (ret != COMMUTIL_OK || ask)
		return ret;

	PkeyPtr key = makeRsaKey(n, nLen, nullptr);
	if (!key)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
	if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
	    EVP_PKEY_CTX_set_rsa_padding(ctx.get(),
					 pkcs1 ? RSA_PKCS1_PADDING : RSA_NO_PADDING) != 1)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	for (size_t i = 0; i < chunks; ++i) {
		const size_t offset = i * chunk;
		const size_t piece = std::min(chunk, inLen - offset);
		// written starts as the room for one block. Each result must fill exactly k bytes so that
		// block i lands at offset i * k.
		size_t written = k;
		if (EVP_PKEY_encrypt(ctx.get(), out + i * k, &written, in + offset, piece) != 1 ||
		    written != k)
			return COMMUTIL_CRYPTO_UPDATE_FAIL;
	}
	*outLen = k * chunks;
	return COMMUTIL_OK;
}

// Each k-byte input block is decrypted separately, and the results are packed back to back in
// joined. joined is sized to inLen because no block yields more than k bytes, and padded blocks
// yield fewer.
CommUtilRet privateDecrypt(const unsigned char *n, size_t nLen, const unsigned char *d,
			   size_t dLen, const unsigned char *in, size_t inLen, unsigned char *out,
			   size_t *outLen, bool pkcs1)
{
	if (!modulusOk(n, nLen) || !d || dLen != nLen || !in || inLen == 0 || !outLen)
		return COMMUTIL_ARGUMENTBAD;
	const size_t k = nLen;
	if (inLen % k != 0)
		return COMMUTIL_ARGUMENTBAD;

	PkeyPtr key = makeRsaKey(n, nLen, d);
	if (!key)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
	if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
	    EVP_PKEY_CTX_set_rsa_padding(ctx.get(),
					 pkcs1 ? RSA_PKCS1_PADDING : RSA_NO_PADDING) != 1)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	/* Each block gives at most k bytes. */
	SecretBuffer joined(inLen);
	if (!joined.ok())
		return COMMUTIL_HOST_MEMORY;
	size_t total = 0;
	for (size_t offset = 0; offset < inLen; offset += k) {
		size_t written = k;
		if (EVP_PKEY_decrypt(ctx.get(), joined.data() + total, &written, in + offset, k) !=
			    1 ||
		    written > k)
			return COMMUTIL_CRYPTO_UPDATE_FAIL;
		// total advances by each block's real length, so stripped padding leaves no gaps between
		// block plaintexts.
		total += written;
	}
	// Only the total bytes actually produced are passed on, not the inLen-sized buffer.
	return deliverOutput(joined.data(), total, out, outLen);
}

} /* namespace */

extern "C" {

CommUtilRet CommUtil_rsa_public_encrypt(const unsigned char *n, size_t nLen,
					const unsigned char *in, size_t inLen,
					unsigned char *out, size_t *outLen)
{
	return publicEncrypt(n, nLen, in, inLen, out, outLen, false);
}

CommUtilRet CommUtil_rsa_public_encrypt_padding(const unsigned char *n, size_t nLen,
						const unsigned char *in, size_t inLen,
						unsigned char *out, size_t *outLen)
{
	return publicEncrypt(n, nLen, in, inLen, out, outLen, true);
}

CommUtilRet CommUtil_rsa_private_decrypt(const unsigned char *n, size_t nLen,
					 const unsigned char *d, size_t dLen,
					 const unsigned char *in, size_t inLen,
					 unsigned char *out, size_t *outLen)
{
	return privateDecrypt(n, nLen, d, dLen, in, inLen, out, outLen, false);
}

CommUtilRet CommUtil_rsa_private_decrypt_padding(const unsigned char *n, size_t nLen,
						 const unsigned char *d, size_t dLen,
						 const unsigned char *in, size_t inLen,
						 unsigned char *out, size_t *outLen)
{
	return privateDecrypt(n, nLen, d, dLen, in, inLen, out, outLen, true);
}

CommUtilRet CommUtil_rsa_private_sig(const unsigned char *n, size_t nLen,
				     const unsigned char *d, size_t dLen,
				     const unsigned char *msg, size_t msgLen,
				     unsigned char *sig, size_t *sigLen)
{
	if (!modulusOk(n, nLen) || !d || dLen != nLen || !msg || !sig || !sigLen)
		return COMMUTIL_ARGUMENTBAD;
	unsigned char digest[kSha256Len];
	size_t digestLen = sizeof(digest);
	CommUtilRet ret = CommUtil_sha256(msg, msgLen, digest, &digestLen);
	if (ret != COMMUTIL_OK)
		return ret;

	PkeyPtr key = makeRsaKey(n, nLen, d);
	if (!key)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
	if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 ||
	    EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
	    EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) != 1)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	/* The work buffer follows the modulus, so every accepted key fits. */
	SecretBuffer work(nLen);
	if (!work.ok())
		return COMMUTIL_HOST_MEMORY;
	size_t written = work.size();
	// A valid signature is exactly as long as the modulus; any other length is treated as a
	// failure.
	if (EVP_PKEY_sign(ctx.get(), work.data(), &written, digest, digestLen) != 1 ||
	    written != nLen)
		return COMMUTIL_CRYPTO_FINAL_FAIL;
	/* Unlike its siblings this one does not report the needed length. */
	if (*sigLen < nLen)
		return COMMUTIL_BUFFER_TOO_SMALL;
	// The signature is computed in work and copied into sig only once it is complete and the
	// buffer is known to be big enough.
	std::memcpy(sig, work.data(), nLen);
	*sigLen = nLen;
	return COMMUTIL_OK;
}

CommUtilRet CommUtil_rsa_public_verify(const unsigned char *n, size_t nLen,
				       const unsigned char *msg, size_t msgLen,
				       const unsigned char *sig, size_t sigLen)
{
	if (!modulusOk(n, nLen) || !msg || !sig || sigLen == 0)
		return COMMUTIL_ARGUMENTBAD;
	unsigned char digest[kSha256Len];
	size_t digestLen = sizeof(digest);
	CommUtilRet ret = CommUtil_sha256(msg, msgLen, digest, &digestLen);
	if (ret != COMMUTIL_OK)
		return ret;

	PkeyPtr key = makeRsaKey(n, nLen, nullptr);
	if (!key)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
	if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1 ||
	    EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
	    EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) != 1)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	// A signature that does not match and a library error both come back as
	// COMMUTIL_CRYPTO_UPDATE_FAIL.
	return EVP_PKEY_verify(ctx.get(), sig, sigLen, digest, digestLen) == 1
		       ? COMMUTIL_OK
		       : COMMUTIL_CRYPTO_UPDATE_FAIL;
}

} /* extern "C" */
