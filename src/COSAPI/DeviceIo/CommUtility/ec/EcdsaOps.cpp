/* ECDSA with low, canonical s, its verification and public-key recovery. */
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoInternal.h"
#include "COSAPI/DeviceIo/CommUtility/ec/CommUtilEcInner.h"
#include "COSAPI/DeviceIo/CommUtility/ec/EcGroup.h"
#include "COSAPI/DeviceIo/CommUtility/ec/EcKeyFactory.h"
#include "COSAPI/DeviceIo/CommUtility/ec/EcSignatureCodec.h"
#include "COSAPI/DeviceIo/CommUtility/ec/EcdsaRaw.h"

#include <openssl/obj_mac.h>

#include <cstring>

namespace {

using namespace cosapi::ec;
using namespace cosapi::crypto;

/* The nonce is random, so another attempt gives another signature; each
 * one is canonical with a chance of about one half. */
constexpr int kMaxSignAttempts = 256;
/* The ECDSA signer's own answer to an output shorter than a signature,
 * part of its interface (not the family's BUFFER_TOO_SMALL). */
constexpr CommUtilRet kShortSignatureOutput = 0xFFFFFFFFu;

// Signing also accepts the SM2 curve, through the raw arithmetic path; verification and recovery
// do not.
bool signingCurve(int nid)
{
	return nid == NID_secp256k1 || nid == NID_X9_62_prime256v1 || nid == NID_sm2;
}

bool verifyingCurve(int nid)
{
	return nid == NID_secp256k1 || nid == NID_X9_62_prime256v1;
}

// Checks one 32-byte half: the first byte must be below 0x80, and it may be zero only if the
// second byte is 0x80 or above. For example, 0x7F.. passes, 0x80.. fails, 0x00 0x7F.. fails and
// 0x00 0x80.. passes.
bool canonicalHalf(const unsigned char *c)
{
	return c[0] < 0x80 && !(c[0] == 0x00 && c[1] < 0x80);
}

/* s := n - s when s is above n / 2. */
bool lowerS(const EcGroup &group, const BIGNUM *half, unsigned char rs[kSignatureLen])
{
	BnPtr s(BN_bin2bn(rs + kScalarLen, kScalarLen, nullptr));
	if (!s)
		return false;
	// half is floor(n / 2), so an s equal to it is kept. A larger s becomes n - s, which is at
	// most half and still fits in 32 bytes.
	if (BN_cmp(s.get(), half) <= 0)
		return true;
	return BN_sub(s.get(), group.order(), s.get()) &&
	       BN_bn2binpad(s.get(), rs + kScalarLen, kScalarLen) == static_cast<int>(kScalarLen);
}

/* One signature through the library's EC key (secp256k1, P-256); with a
 * verify context it is checked against the public key before use. */
CommUtilRet evpSignOnce(EVP_PKEY_CTX *signCtx, EVP_PKEY_CTX *verifyCtx,
			const unsigned char *digest, size_t digestLen,
			unsigned char rs[kSignatureLen])
{
	// derToRaw later refuses an r or s that does not fit in 32 bytes.
	unsigned char der[kMaxDerSignature];
	size_t derLen = sizeof(der);
	if (EVP_PKEY_sign(signCtx, der, &derLen, digest, digestLen) != 1)
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	if (verifyCtx && EVP_PKEY_verify(verifyCtx, der, derLen, digest, digestLen) != 1)
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	return derToRaw(der, derLen, rs) ? COMMUTIL_OK : COMMUTIL_CRYPTO_UPDATE_FAIL;
}

/* The same with the curve arithmetic (the SM2 curve, which the library's
 * EC key type refuses); q, when given, checks the result. */
CommUtilRet rawSignOnce(const EcGroup &group, const BIGNUM *d, const EC_POINT *q,
			const unsigned char *digest, size_t digestLen,
			unsigned char rs[kSignatureLen])
{
	CommUtilRet ret = rawEcdsaSign(group, d, digest, digestLen, rs);
	if (ret != COMMUTIL_OK)
		return ret;
	if (q && !rawEcdsaVerify(group, q, digest, digestLen, rs))
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	return COMMUTIL_OK;
}

} /* namespace */

extern "C" {

// Returns 1 or 0 in the status value, and ARGUMENTBAD for a missing or wrongly sized signature.
CommUtilRet CommUtil_Inner_ec_is_canonical(const unsigned char *sig, size_t sigLen)
{
	if (!sig || sigLen != kSignatureLen)
		return COMMUTIL_ARGUMENTBAD;
	return canonicalHalf(sig) && canonicalHalf(sig + kScalarLen) ? 1 : 0;
}

CommUtilRet CommUtil_Inner_ec_signature(int nid, const unsigned char *priv, size_t privLen,
					const unsigned char *pub, size_t pubLen,
					const unsigned char *digest, size_t digestLen,
					unsigned char *sig, size_t *sigLen)
{
	if (!signingCurve(nid) || !priv || privLen != kScalarLen || !digest || digestLen == 0 ||
	    digestLen > kMaxInput || !sigLen)
		return COMMUTIL_ARGUMENTBAD;
	// pub is optional. When given, it must be 64 bytes and equal to the point derived from priv;
	// otherwise the result is CRYPTO_INIT_FAIL.
	if (pub && pubLen != kPointLen)
		return COMMUTIL_ARGUMENTBAD;

	EcGroup group(nid);
	if (!group.valid())
		return COMMUTIL_CRYPTO_INIT_FAIL;
	unsigned char derived[kPointLen];
	CommUtilRet ret = group.derivePublic(priv, derived);
	if (ret != COMMUTIL_OK)
		return ret;
	if (pub && std::memcmp(pub, derived, kPointLen) != 0)
		return COMMUTIL_CRYPTO_INIT_FAIL;

	// A null sig is a size query that reports 64 and signs nothing, but only after the key has
	// passed its checks.
	if (!sig) {
		*sigLen = kSignatureLen;
		return COMMUTIL_OK;
	}
	if (*sigLen < kSignatureLen) {
		*sigLen = kSignatureLen;
		return kShortSignatureOutput;
	}

	BnPtr half(BN_dup(group.order()));
	if (!half || !BN_rshift1(half.get(), half.get()))
		return COMMUTIL_HOST_MEMORY;
	// SM2 goes through rawEcdsaSign because the EC key type refuses that curve. The other curves
	// sign through an EVP context over a key built from priv and the derived point.
	const bool raw = nid == NID_sm2;
	PkeyPtr key;
	PkeyCtxPtr signCtx, verifyCtx;
	SecretBnPtr d;
	EcPointPtr q;
	if (raw) {
		// q is read only when pub was given, so on both paths a signature is checked against the
		// public key only in that case.
		if (group.readScalar(priv, d) != COMMUTIL_OK ||
		    (pub && group.readPoint(derived, q) != COMMUTIL_OK))
			return COMMUTIL_CRYPTO_INIT_FAIL;
	} else {
		key = makeKey(group, "EC", priv, derived);
		if (!key)
			return COMMUTIL_CRYPTO_INIT_FAIL;
		signCtx.reset(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
		if (!signCtx || EVP_PKEY_sign_init(signCtx.get()) != 1)
			return COMMUTIL_CRYPTO_INIT_FAIL;
		if (pub) {
			verifyCtx.reset(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
			if (!verifyCtx || EVP_PKEY_verify_init(verifyCtx.get()) != 1)
				return COMMUTIL_CRYPTO_INIT_FAIL;
		}
	}

	// Each attempt draws a new nonce. After lowerS, s is at most n / 2 and therefore below 2^255,
	// so its first byte is below 0x80. Rejections come from r's high bit or from a zero byte
	// leading either half.
	for (int attempt = 0; attempt < kMaxSignAttempts; ++attempt) {
		unsigned char rs[kSignatureLen];
		ret = raw ? rawSignOnce(group, d.get(), q.get(), digest, digestLen, rs)
			  : evpSignOnce(signCtx.get(), verifyCtx.get(), digest, digestLen, rs);
		if (ret != COMMUTIL_OK)
			return ret;
		if (!lowerS(group, half.get(), rs))
			return COMMUTIL_CRYPTO_UPDATE_FAIL;
		if (CommUtil_Inner_ec_is_canonical(rs, sizeof(rs)) == 1)
			return deliverOutput(rs, kSignatureLen, sig, sigLen);
	}
	return COMMUTIL_CRYPTO_FINAL_FAIL;
}

CommUtilRet CommUtil_Inner_ec_verify_signature(int nid, const unsigned char *pub, size_t pubLen,
					       const unsigned char *digest, size_t digestLen,
					       const unsigned char *sig, size_t sigLen)
{
	// Only secp256k1 and P-256 with a 32-byte digest are accepted. Unlike signing, s is not
	// required to be low or canonical here.
	if (!verifyingCurve(nid) || !pub || pubLen != kPointLen || !digest || digestLen != 32 ||
	    !sig || sigLen != kSignatureLen)
		return COMMUTIL_ARGUMENTBAD;
	EcGroup group(nid);
	if (!group.valid())
		return COMMUTIL_CRYPTO_INIT_FAIL;
	PkeyPtr key = makeKey(group, "EC", nullptr, pub);
	if (!key)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	unsigned char der[kMaxDerSignature];
	size_t derLen = 0;
	if (!rawToDer(sig, der, &derLen))
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
	if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	return EVP_PKEY_verify(ctx.get(), der, derLen, digest, digestLen) == 1
		       ? COMMUTIL_OK
		       : COMMUTIL_CRYPTO_UPDATE_FAIL;
}

CommUtilRet CommUtil_Inner_ec_recover_public(int nid, int recoveryId,
					     const unsigned char *digest, size_t digestLen,
					     const unsigned char *sig, size_t sigLen,
					     unsigned char *pub, size_t *pubLen)
{
	// The recovery id picks only the parity of R's y coordinate, so R is always taken with x = r
	// itself.
	if (!verifyingCurve(nid) || (recoveryId != 0 && recoveryId != 1) || !digest ||
	    digestLen != 32 || !sig || sigLen != kSignatureLen || !pubLen)
		return COMMUTIL_ARGUMENTBAD;
	EcGroup group(nid);
	if (!group.valid())
		return COMMUTIL_CRYPTO_INIT_FAIL;
	const BIGNUM *n = group.order();
	BN_CTX *bn = group.bnCtx();

	BnPtr r(BN_bin2bn(sig, kScalarLen, nullptr));
	BnPtr s(BN_bin2bn(sig + kScalarLen, kScalarLen, nullptr));
	BnPtr e(BN_bin2bn(digest, 32, nullptr));
	BnPtr zero(BN_new());
	BnPtr minusE(BN_new());
	if (!r || !s || !e || !zero || !minusE)
		return COMMUTIL_HOST_MEMORY;
	// An r or s outside [1, n - 1] gives COMMUTIL_FAIL before any point work.
	if (BN_is_zero(r.get()) || BN_is_zero(s.get()) || BN_cmp(r.get(), n) >= 0 ||
	    BN_cmp(s.get(), n) >= 0)
		return COMMUTIL_FAIL;

	/* R: the point with x = r and the parity the recovery id names. */
	unsigned char compressed[kCompressedLen];
	// Id 0 gives prefix 0x02 (even y) and id 1 gives 0x03 (odd y). An r that is not the x
	// coordinate of any curve point fails in readCompressed with CRYPTO_INIT_FAIL.
	compressed[0] = static_cast<unsigned char>(POINT_CONVERSION_COMPRESSED + recoveryId);
	std::memcpy(compressed + 1, sig, kScalarLen);
	EcPointPtr bigR;
	if (group.readCompressed(compressed, bigR) != COMMUTIL_OK)
		return COMMUTIL_CRYPTO_INIT_FAIL;

	/* Q = r^-1 (s R - e G) = r^-1 ((n - e) G + s R). */
	BN_zero(zero.get());
	// minusE = (0 - e) mod n; for e below n this is n - e, so e = 5 gives n - 5.
	if (!BN_mod_sub(minusE.get(), zero.get(), e.get(), n, bn))
		return COMMUTIL_FAIL;
	BnPtr rInverse(BN_mod_inverse(nullptr, r.get(), n, bn));
	EcPointPtr sum = group.newPoint();
	EcPointPtr q = group.newPoint();
	if (!rInverse || !sum || !q)
		return COMMUTIL_FAIL;
	// The first multiplication forms minusE·G + s·R and the second scales the result by r^-1. An
	// infinity result cannot be a public key and is refused.
	if (!EC_POINT_mul(group.get(), sum.get(), minusE.get(), bigR.get(), s.get(), bn) ||
	    !EC_POINT_mul(group.get(), q.get(), nullptr, sum.get(), rInverse.get(), bn) ||
	    EC_POINT_is_at_infinity(group.get(), q.get()))
		return COMMUTIL_FAIL;

	unsigned char point[kPointLen];
	if (group.writePoint(q.get(), point) != COMMUTIL_OK)
		return COMMUTIL_FAIL;
	return deliverOutput(point, kPointLen, pub, pubLen);
}

} /* extern "C" */
