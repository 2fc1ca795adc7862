#include "COSAPI/DeviceIo/CommUtility/ec/EcdsaRaw.h"

namespace cosapi {
namespace ec {

using namespace crypto;

namespace {

/* A nonce giving r = 0 or s = 0 is drawn again; that practically never
 * happens, so the bound only guards against a broken random source. */
constexpr int kMaxNonces = 64;

/* e: the digest as an integer, cut to the bit length of the order. */
bool digestInteger(const EcGroup &group, const unsigned char *digest, size_t digestLen,
		   BIGNUM *e)
{
	if (digestLen > kMaxInput || !BN_bin2bn(digest, static_cast<int>(digestLen), e))
		return false;
	const size_t orderBits = static_cast<size_t>(BN_num_bits(group.order()));
	if (digestLen * 8 > orderBits)
		return BN_rshift(e, e, static_cast<int>(digestLen * 8 - orderBits)) == 1;
	return true;
}

} /* namespace */

CommUtilRet rawEcdsaSign(const EcGroup &group, const BIGNUM *d, const unsigned char *digest,
			 size_t digestLen, unsigned char rs[kSignatureLen])
{
	const BIGNUM *n = group.order();
	BN_CTX *bn = group.bnCtx();
	SecretBnPtr k(BN_secure_new()), kInverse(BN_secure_new()), t(BN_secure_new());
	BnPtr e(BN_new()), x(BN_new()), r(BN_new()), s(BN_new());
	EcPointPtr bigR = group.newPoint();
	if (!k || !kInverse || !t || !e || !x || !r || !s || !bigR)
		return COMMUTIL_HOST_MEMORY;
	if (!digestInteger(group, digest, digestLen, e.get()))
		return COMMUTIL_CRYPTO_UPDATE_FAIL;

	for (int attempt = 0; attempt < kMaxNonces; ++attempt) {
		if (!BN_priv_rand_range(k.get(), n))
			return COMMUTIL_CRYPTO_UPDATE_FAIL;
		if (BN_is_zero(k.get()))
			continue;
		BN_set_flags(k.get(), BN_FLG_CONSTTIME);
		/* r = x(kG) mod n; s = k^-1 (e + r d) mod n */
		if (!EC_POINT_mul(group.get(), bigR.get(), k.get(), nullptr, nullptr, bn) ||
		    !EC_POINT_get_affine_coordinates(group.get(), bigR.get(), x.get(), nullptr, bn) ||
		    !BN_nnmod(r.get(), x.get(), n, bn))
			return COMMUTIL_CRYPTO_UPDATE_FAIL;
		if (BN_is_zero(r.get()))
			continue;
		if (!BN_mod_inverse(kInverse.get(), k.get(), n, bn) ||
		    !BN_mod_mul(t.get(), r.get(), d, n, bn) ||
		    !BN_mod_add(t.get(), t.get(), e.get(), n, bn) ||
		    !BN_mod_mul(s.get(), kInverse.get(), t.get(), n, bn))
			return COMMUTIL_CRYPTO_UPDATE_FAIL;
		if (BN_is_zero(s.get()))
			continue;
		if (BN_bn2binpad(r.get(), rs, kScalarLen) != static_cast<int>(kScalarLen) ||
		    BN_bn2binpad(s.get(), rs + kScalarLen, kScalarLen) != static_cast<int>(kScalarLen))
			return COMMUTIL_CRYPTO_UPDATE_FAIL;
		return COMMUTIL_OK;
	}
	return COMMUTIL_CRYPTO_UPDATE_FAIL;
}

bool rawEcdsaVerify(const EcGroup &group, const EC_POINT *q, const unsigned char *digest,
		    size_t digestLen, const unsigned char rs[kSignatureLen])
{
	const BIGNUM *n = group.order();
	BN_CTX *bn = group.bnCtx();
	BnPtr r(BN_bin2bn(rs, kScalarLen, nullptr)), s(BN_bin2bn(rs + kScalarLen, kScalarLen, nullptr));
	BnPtr e(BN_new()), w(BN_new()), u1(BN_new()), u2(BN_new()), x(BN_new());
	EcPointPtr sum = group.newPoint();
	if (!r || !s || !e || !w || !u1 || !u2 || !x || !sum)
		return false;
	if (BN_is_zero(r.get()) || BN_is_zero(s.get()) || BN_cmp(r.get(), n) >= 0 ||
	    BN_cmp(s.get(), n) >= 0 || !digestInteger(group, digest, digestLen, e.get()))
		return false;
	/* x(u1 G + u2 Q) mod n == r with w = s^-1, u1 = e w, u2 = r w. */
	if (!BN_mod_inverse(w.get(), s.get(), n, bn) || !BN_mod_mul(u1.get(), e.get(), w.get(), n, bn) ||
	    !BN_mod_mul(u2.get(), r.get(), w.get(), n, bn) ||
	    !EC_POINT_mul(group.get(), sum.get(), u1.get(), q, u2.get(), bn) ||
	    EC_POINT_is_at_infinity(group.get(), sum.get()) ||
	    !EC_POINT_get_affine_coordinates(group.get(), sum.get(), x.get(), nullptr, bn) ||
	    !BN_nnmod(x.get(), x.get(), n, bn))
		return false;
	return BN_cmp(x.get(), r.get()) == 0;
}

} /* namespace ec */
} /* namespace cosapi */
