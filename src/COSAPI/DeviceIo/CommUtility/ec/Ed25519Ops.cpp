/* Ed25519 with raw 32-byte seeds and public keys. */
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoInternal.h"
#include "COSAPI/DeviceIo/CommUtility/ec/CommUtilEcInner.h"

namespace {

using namespace cosapi::crypto;

// Ed25519 seeds and public keys are 32 bytes and signatures are 64 bytes.
constexpr size_t kEdKeyLen = 32;
constexpr size_t kEdSignatureLen = 64;
/* The public-key output keeps the room of a 64-byte curve point. */
constexpr size_t kEdPublicRoom = 64;

} /* namespace */

extern "C" {

CommUtilRet CommUtil_Inner_ed_private2public(const unsigned char *priv, size_t privLen,
					     unsigned char *pub, size_t *pubLen)
{
	if (!priv || privLen != kEdKeyLen || !pubLen)
		return COMMUTIL_ARGUMENTBAD;
	bool ask = false;
	// checkOutput is given 64 bytes, the room a curve point needs, while the key written and
	// reported in *pubLen is 32 bytes.
	CommUtilRet ret = checkOutput(kEdPublicRoom, pub, pubLen, ask);
	// A size query or an output error returns here, before any key is built.
	if (ret != COMMUTIL_OK || ask)
		return ret;
	PkeyPtr key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, priv, kEdKeyLen));
	if (!key)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	size_t len = kEdKeyLen;
	if (EVP_PKEY_get_raw_public_key(key.get(), pub, &len) != 1 || len != kEdKeyLen)
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	*pubLen = kEdKeyLen;
	return COMMUTIL_OK;
}

CommUtilRet CommUtil_Inner_ed_signature(const unsigned char *priv, size_t privLen,
					const unsigned char *msg, size_t msgLen,
					unsigned char *sig, size_t *sigLen)
{
	// A null msg is allowed only together with msgLen 0.
	if (!priv || privLen != kEdKeyLen || (!msg && msgLen != 0) || !sigLen)
		return COMMUTIL_ARGUMENTBAD;
	bool ask = false;
	CommUtilRet ret = checkOutput(kEdSignatureLen, sig, sigLen, ask);
	if (ret != COMMUTIL_OK || ask)
		return ret;
	PkeyPtr key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, priv, kEdKeyLen));
	MdCtxPtr ctx(EVP_MD_CTX_new());
	if (!key || !ctx ||
	    EVP_DigestSignInit_ex(ctx.get(), nullptr, nullptr, nullptr, nullptr, key.get(),
				  nullptr) != 1)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	// An empty message is signed through a pointer to this byte, so the library never receives a
	// null data pointer.
	static const unsigned char kEmpty = 0;
	size_t len = kEdSignatureLen;
	// Ed25519 signs the whole message in one pass, so EVP_DigestSign is called once with no
	// separate digest.
	if (EVP_DigestSign(ctx.get(), sig, &len, msg ? msg : &kEmpty, msgLen) != 1 ||
	    len != kEdSignatureLen)
		return COMMUTIL_CRYPTO_FINAL_FAIL;
	*sigLen = kEdSignatureLen;
	return COMMUTIL_OK;
}

CommUtilRet CommUtil_Inner_ed_verify_signature(const unsigned char *pub, size_t pubLen,
					       const unsigned char *msg, size_t msgLen,
					       const unsigned char *sig, size_t sigLen)
{
	// Verification accepts only a 32-byte message, while signing accepts any length.
	if (!pub || pubLen != kEdKeyLen || !msg || msgLen != 32 || !sig ||
	    sigLen != kEdSignatureLen)
		return COMMUTIL_ARGUMENTBAD;
	PkeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, pub, kEdKeyLen));
	MdCtxPtr ctx(EVP_MD_CTX_new());
	if (!key || !ctx ||
	    EVP_DigestVerifyInit_ex(ctx.get(), nullptr, nullptr, nullptr, nullptr, key.get(),
				    nullptr) != 1)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	// A wrong signature and a library error both give CRYPTO_UPDATE_FAIL.
	return EVP_DigestVerify(ctx.get(), sig, sigLen, msg, msgLen) == 1
		       ? COMMUTIL_OK
		       : COMMUTIL_CRYPTO_UPDATE_FAIL;
}

} /* extern "C" */
