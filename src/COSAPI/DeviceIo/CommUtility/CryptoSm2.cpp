/* SM2 key generation, signature, verification, encryption and decryption
 * through the crypto library's SM2 key, with the raw byte layouts of the
 * helper interface. */
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoInternal.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretBuffer.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSm2Ciphertext.h"
#include "COSAPI/DeviceIo/CommUtility/ec/EcGroup.h"
#include "COSAPI/DeviceIo/CommUtility/ec/EcKeyFactory.h"
#include "COSAPI/DeviceIo/CommUtility/ec/EcSignatureCodec.h"
#include "COSAPI/DeviceIo/CommUtility/ec/Sm2KeyCache.h"

#include <openssl/core_names.h>
#include <openssl/obj_mac.h>

#include <cstring>

namespace {

using namespace cosapi::crypto;
using namespace cosapi::ec;

using Sm2CiphertextPtr =
	std::unique_ptr<SM2_Inner_Ciphertext,
			OsslFree<SM2_Inner_Ciphertext, SM2_Inner_Ciphertext_free>>;

/* GM/T 0009 default identity. */
const unsigned char kDefaultUserId[] = "1234567812345678";
// This is the identity's length without the string's terminating NUL, which is 16.
constexpr size_t kDefaultUserIdLen = sizeof(kDefaultUserId) - 1;
constexpr size_t kSm3Len = 32;
/* C1x, C1y and C3 in front of C2. */
constexpr size_t kCiphertextOverhead = 2 * kScalarLen + kSm3Len;

/* Key pair of the private scalar, its public point derived once and kept. */
PkeyPtr privateKey(const unsigned char *priv, CommUtilRet &ret)
{
	// Sm2KeyCache builds or reuses the key pair for this scalar and sets ret itself when it fails.
	return Sm2KeyCache::instance().keyPair(priv, ret);
}

PkeyPtr publicKey(const EcGroup &group, const unsigned char *pub, CommUtilRet &ret)
{
	// pub is the raw point bytes without a format prefix. makeKey places it on the given group as
	// an SM2 key.
	PkeyPtr key = makeKey(group, "SM2", nullptr, pub);
	ret = key ? COMMUTIL_OK : COMMUTIL_CRYPTO_INIT_FAIL;
	return key;
}

/* The identity goes in as a parameter of the signature context, after its
 * initialisation (the init call refuses it); the library hashes
 * Z(identity, public key) in front of the message on the first update. */
void userIdParams(const unsigned char *userId, size_t userIdLen, OSSL_PARAM params[2])
{
	// A null or empty identity falls back to the default one, so signer and verifier must agree on
	// that choice.
	if (!userId || userIdLen == 0) {
		userId = kDefaultUserId;
		userIdLen = kDefaultUserIdLen;
	}
	// The parameter only points at userId and does not copy it, so userId must stay alive until
	// EVP_PKEY_CTX_set_params has run. Both callers keep it alive for that long.
	params[0] = OSSL_PARAM_construct_octet_string(
		OSSL_PKEY_PARAM_DIST_ID, const_cast<unsigned char *>(userId), userIdLen);
	params[1] = OSSL_PARAM_construct_end();
}

} /* namespace */

extern "C" {

// A null pub or priv makes this a size query that reports both lengths. pub is written before
// privLen is checked, so a too-small privLen still returns a public key whose private half is
// lost. Each call generates a fresh pair.
CommUtilRet CommUtil_sm2_genkey(unsigned char *pub, size_t *pubLen, unsigned char *priv,
				size_t *privLen)
{
	if (!pubLen || !privLen)
		return COMMUTIL_ARGUMENTBAD;
	if (!pub || !priv) {
		*pubLen = kPointLen;
		*privLen = kScalarLen;
		return COMMUTIL_OK;
	}
	if (*pubLen < kPointLen) {
		*pubLen = kPointLen;
		return COMMUTIL_BUFFER_TOO_SMALL;
	}

	PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2"));
	if (!key)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	// The library encodes the point uncompressed as a format byte followed by X and Y. Only X || Y
	// is handed back.
	unsigned char encoded[1 + kPointLen];
	size_t encodedLen = 0;
	if (EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, encoded,
					    sizeof(encoded), &encodedLen) != 1 ||
	    encodedLen != sizeof(encoded) || encoded[0] != POINT_CONVERSION_UNCOMPRESSED)
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	BIGNUM *raw = nullptr;
	if (EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &raw) != 1)
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	SecretBnPtr d(raw);

	std::memcpy(pub, encoded + 1, kPointLen);
	*pubLen = kPointLen;
	if (*privLen < kScalarLen) {
		*privLen = kScalarLen;
		return COMMUTIL_BUFFER_TOO_SMALL;
	}
	// The scalar is left-padded with zero bytes to a fixed kScalarLen.
	if (BN_bn2binpad(d.get(), priv, kScalarLen) != static_cast<int>(kScalarLen))
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	*privLen = kScalarLen;
	return COMMUTIL_OK;
}

// The message is signed with SM3 over Z(identity, public key) || msg. The DER result is returned
// as fixed-size r || s.
CommUtilRet CommUtil_sm2_signature(const unsigned char *priv, size_t privLen,
				   const unsigned char *userId, size_t userIdLen,
				   const unsigned char *msg, size_t msgLen, unsigned char *sig,
				   size_t *sigLen)
{
	if (!priv || privLen != kScalarLen || !msg || msgLen == 0 || !sigLen)
		return COMMUTIL_ARGUMENTBAD;
	bool ask = false;
	CommUtilRet ret = checkOutput(kSignatureLen, sig, sigLen, ask);
	if (ret != COMMUTIL_OK || ask)
		return ret;

	PkeyPtr key = privateKey(priv, ret);
	if (!key)
		return ret;
	OSSL_PARAM params[2];
	userIdParams(userId, userIdLen, params);
	MdCtxPtr ctx(EVP_MD_CTX_new());
	EVP_PKEY_CTX *keyCtx = nullptr;
	// The identity can only be set once the sign context has been initialised.
	if (!ctx ||
	    EVP_DigestSignInit_ex(ctx.get(), &keyCtx, "SM3", nullptr, nullptr, key.get(),
				  nullptr) != 1 ||
	    EVP_PKEY_CTX_set_params(keyCtx, params) != 1)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	if (EVP_DigestSignUpdate(ctx.get(), msg, msgLen) != 1)
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	unsigned char der[kMaxDerSignature];
	size_t derLen = sizeof(der);
	if (EVP_DigestSignFinal(ctx.get(), der, &derLen) != 1)
		return COMMUTIL_CRYPTO_FINAL_FAIL;
	unsigned char rs[kSignatureLen];
	// The variable-length DER signature is turned into fixed-width r || s.
	if (!derToRaw(der, derLen, rs))
		return COMMUTIL_CRYPTO_FINAL_FAIL;
	// The caller's whole buffer is cleared before the signature goes in.
	std::memset(sig, 0, *sigLen);
	return deliverOutput(rs, kSignatureLen, sig, sigLen);
}

CommUtilRet CommUtil_sm2_verify_signature(const unsigned char *pub, size_t pubLen,
					  const unsigned char *userId, size_t userIdLen,
					  const unsigned char *msg, size_t msgLen,
					  const unsigned char *sig, size_t sigLen)
{
	if (!pub || pubLen != kPointLen || !msg || msgLen == 0 || !sig ||
	    sigLen != kSignatureLen)
		return COMMUTIL_ARGUMENTBAD;
	// This curve group is used to decode the caller's raw public point.
	EcGroup group(NID_sm2);
	if (!group.valid())
		return COMMUTIL_CRYPTO_INIT_FAIL;
	CommUtilRet ret = COMMUTIL_OK;
	PkeyPtr key = publicKey(group, pub, ret);
	if (!key)
		return ret;
	unsigned char der[kMaxDerSignature];
	size_t derLen = 0;
	// Raw r || s is re-encoded as DER, which is the form the library verifies. A malformed
	// signature is reported as COMMUTIL_CRYPTO_FINAL_FAIL.
	if (!rawToDer(sig, der, &derLen))
		return COMMUTIL_CRYPTO_FINAL_FAIL;
	OSSL_PARAM params[2];
	userIdParams(userId, userIdLen, params);
	MdCtxPtr ctx(EVP_MD_CTX_new());
	EVP_PKEY_CTX *keyCtx = nullptr;
	if (!ctx ||
	    EVP_DigestVerifyInit_ex(ctx.get(), &keyCtx, "SM3", nullptr, nullptr, key.get(),
				    nullptr) != 1 ||
	    EVP_PKEY_CTX_set_params(keyCtx, params) != 1)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	if (EVP_DigestVerifyUpdate(ctx.get(), msg, msgLen) != 1)
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	// A mismatch and a library error give the same code.
	return EVP_DigestVerifyFinal(ctx.get(), der, derLen) == 1 ? COMMUTIL_OK
								  : COMMUTIL_CRYPTO_FINAL_FAIL;
}

// This signs a precomputed 32-byte value directly as e, with no identity hash and no message
// digest.
CommUtilRet CommUtil_sm2_signature_core(const unsigned char *priv, size_t privLen,
					const unsigned char *digest, size_t digestLen,
					unsigned char *sig, size_t *sigLen)
{
	if (!priv || privLen != kScalarLen || !digest || digestLen != kSm3Len || !sigLen)
		return COMMUTIL_ARGUMENTBAD;
	bool ask = false;
	CommUtilRet ret = checkOutput(kSignatureLen, sig, sigLen, ask);
	if (ret != COMMUTIL_OK || ask)
		return ret;

	PkeyPtr key = privateKey(priv, ret);
	if (!key)
		return ret;
	/* Without a digest operation the library signs the input as e. */
	PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
	if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	unsigned char der[kMaxDerSignature];
	size_t derLen = sizeof(der);
	if (EVP_PKEY_sign(ctx.get(), der, &derLen, digest, digestLen) != 1)
		return COMMUTIL_CRYPTO_FINAL_FAIL;
	unsigned char rs[kSignatureLen];
	if (!derToRaw(der, derLen, rs))
		return COMMUTIL_CRYPTO_FINAL_FAIL;
	std::memset(sig, 0, *sigLen);
	return deliverOutput(rs, kSignatureLen, sig, sigLen);
}

CommUtilRet CommUtil_sm2_verify_signature_core(const unsigned char *pub, size_t pubLen,
					       const unsigned char *digest, size_t digestLen,
					       const unsigned char *sig, size_t sigLen)
{
	if (!pub || pubLen != kPointLen || !digest || digestLen != kSm3Len || !sig ||
	    sigLen != kSignatureLen)
		return COMMUTIL_ARGUMENTBAD;
	EcGroup group(NID_sm2);
	if (!group.valid())
		return COMMUTIL_CRYPTO_INIT_FAIL;
	CommUtilRet ret = COMMUTIL_OK;
	PkeyPtr key = publicKey(group, pub, ret);
	if (!key)
		return ret;
	unsigned char der[kMaxDerSignature];
	size_t derLen = 0;
	// Here a malformed r || s is reported as COMMUTIL_CRYPTO_UPDATE_FAIL, unlike
	// CommUtil_sm2_verify_signature.
	if (!rawToDer(sig, der, &derLen))
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
	if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	return EVP_PKEY_verify(ctx.get(), der, derLen, digest, digestLen) == 1
		       ? COMMUTIL_OK
		       : COMMUTIL_CRYPTO_UPDATE_FAIL;
}

// The library's DER ciphertext is reshaped into the raw layout C1x || C1y || C3 || C2. Its length
// is kCiphertextOverhead + plainLen, because C2 is as long as the plaintext.
CommUtilRet CommUtil_sm2_encrypt(const unsigned char *pub, size_t pubLen,
				 const unsigned char *plain, size_t plainLen,
				 unsigned char *cipher, size_t *cipherLen)
{
	if (!pub || pubLen != kPointLen || !plain || plainLen == 0 || !cipherLen ||
	    plainLen > kMaxInput)
		return COMMUTIL_ARGUMENTBAD;
	const size_t needed = kCiphertextOverhead + plainLen;
	bool ask = false;
	CommUtilRet ret = checkOutput(needed, cipher, cipherLen, ask);
	if (ret != COMMUTIL_OK || ask)
		return ret;

	EcGroup group(NID_sm2);
	if (!group.valid())
		return COMMUTIL_CRYPTO_INIT_FAIL;
	PkeyPtr key = publicKey(group, pub, ret);
	if (!key)
		return ret;
	PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
	if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	size_t derLen = 0;
	// The first call, with a null buffer, only learns the DER size. The second call fills the
	// buffer and sets derLen to the real length.
	if (EVP_PKEY_encrypt(ctx.get(), nullptr, &derLen, plain, plainLen) != 1)
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	SecretBuffer der(derLen);
	if (!der.ok())
		return COMMUTIL_HOST_MEMORY;
	if (EVP_PKEY_encrypt(ctx.get(), der.data(), &derLen, plain, plainLen) != 1)
		return COMMUTIL_CRYPTO_UPDATE_FAIL;

	const unsigned char *p = der.data();
	Sm2CiphertextPtr parts(d2i_SM2_Inner_Ciphertext(nullptr, &p, static_cast<long>(derLen)));
	// These checks bound the copies below: C3 must be an SM3 digest and C2 must match the
	// plaintext length, so the writer cannot exceed needed.
	if (!parts || ASN1_STRING_length(parts->C3) != static_cast<int>(kSm3Len) ||
	    static_cast<size_t>(ASN1_STRING_length(parts->C2)) != plainLen)
		return COMMUTIL_CRYPTO_UPDATE_FAIL;

	std::memset(cipher, 0, *cipherLen);
	cosapi::ByteWriter writer(cipher, needed);
	unsigned char coordinate[kScalarLen];
	// Each coordinate is left-padded to kScalarLen, so leading zero bytes dropped by the bignum
	// come back.
	if (BN_bn2binpad(parts->C1x, coordinate, kScalarLen) != static_cast<int>(kScalarLen) ||
	    !writer.bytes(coordinate, kScalarLen) ||
	    BN_bn2binpad(parts->C1y, coordinate, kScalarLen) != static_cast<int>(kScalarLen) ||
	    !writer.bytes(coordinate, kScalarLen) ||
	    !writer.bytes(ASN1_STRING_get0_data(parts->C3), kSm3Len) ||
	    !writer.bytes(ASN1_STRING_get0_data(parts->C2), plainLen))
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	*cipherLen = needed;
	return COMMUTIL_OK;
}

// This reverses CommUtil_sm2_encrypt. The raw C1x || C1y || C3 || C2 is split, rebuilt as the DER
// structure, and decrypted with the cached key pair, and the plaintext must be exactly as long as
// C2.
CommUtilRet CommUtil_sm2_decrypt(const unsigned char *priv, size_t privLen,
				 const unsigned char *cipher, size_t cipherLen,
				 unsigned char *plain, size_t *plainLen)
{
	if (!priv || privLen != kScalarLen || !cipher || cipherLen < kCiphertextOverhead ||
	    cipherLen > kMaxInput || !plainLen)
		return COMMUTIL_ARGUMENTBAD;
	const size_t needed = cipherLen - kCiphertextOverhead;
	/* Encryption never takes an empty plaintext, so a ciphertext without
	 * C2 is no valid one; refused instead of "decrypting" to nothing. */
	if (needed == 0)
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	bool ask = false;
	CommUtilRet ret = checkOutput(needed, plain, plainLen, ask);
	if (ret != COMMUTIL_OK || ask)
		return ret;

	/* Raw C1x || C1y || C3 || C2 into the DER form the library takes. */
	cosapi::ByteReader reader(cipher, cipherLen);
	const uint8_t *c1x = nullptr, *c1y = nullptr, *c3 = nullptr, *c2 = nullptr;
	// C2 takes every byte left after the fixed fields, which is needed bytes.
	if (!reader.view(kScalarLen, c1x) || !reader.view(kScalarLen, c1y) ||
	    !reader.view(kSm3Len, c3) || !reader.view(reader.remaining(), c2))
		return COMMUTIL_ARGUMENTBAD;
	Sm2CiphertextPtr parts(SM2_Inner_Ciphertext_new());
	if (!parts)
		return COMMUTIL_HOST_MEMORY;
	if (!BN_bin2bn(c1x, kScalarLen, parts->C1x) || !BN_bin2bn(c1y, kScalarLen, parts->C1y) ||
	    !ASN1_OCTET_STRING_set(parts->C3, c3, kSm3Len) ||
	    !ASN1_OCTET_STRING_set(parts->C2, c2, static_cast<int>(needed)))
		return COMMUTIL_HOST_MEMORY;
	// The first i2d call only measures the DER size, and the second one writes into der.
	int derLen = i2d_SM2_Inner_Ciphertext(parts.get(), nullptr);
	if (derLen <= 0)
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	SecretBuffer der(static_cast<size_t>(derLen));
	if (!der.ok())
		return COMMUTIL_HOST_MEMORY;
	unsigned char *w = der.data();
	if (i2d_SM2_Inner_Ciphertext(parts.get(), &w) != derLen)
		return COMMUTIL_CRYPTO_UPDATE_FAIL;

	PkeyPtr key = privateKey(priv, ret);
	if (!key)
		return ret;
	PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
	if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	size_t resultLen = 0;
	if (EVP_PKEY_decrypt(ctx.get(), nullptr, &resultLen, der.data(), der.size()) != 1)
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	SecretBuffer result(resultLen);
	if (!result.ok())
		return COMMUTIL_HOST_MEMORY;
	// A result whose length differs from C2 is refused, because the plaintext must be exactly as
	// long as C2.
	if (EVP_PKEY_decrypt(ctx.get(), result.data(), &resultLen, der.data(), der.size()) != 1 ||
	    resultLen != needed)
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	return deliverOutput(result.data(), needed, plain, plainLen);
}

} /* extern "C" */
