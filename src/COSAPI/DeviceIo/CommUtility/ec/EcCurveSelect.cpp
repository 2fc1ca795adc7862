/* The CommUtil_ec_*_ex functions: the curve selector picks the per-curve
 * function. */
#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/DeviceIo/CommUtility/ec/CommUtilEcInner.h"

#include <openssl/obj_mac.h>

namespace {

/* NID of a Weierstrass curve selector; NID_undef for Ed25519 and for
 * selectors that name no curve. */
int curveNid(unsigned char curve)
{
	// Only three selectors map to a NID. Every other value, the Ed25519 selector included, falls
	// to NID_undef.
	switch (curve) {
	case COMMUTIL_CURVE_SECP256K1:
		return NID_secp256k1;
	case COMMUTIL_CURVE_P256:
		return NID_X9_62_prime256v1;
	case COMMUTIL_CURVE_SM2:
		return NID_sm2;
	default:
		return NID_undef;
	}
}

bool isEd25519(unsigned char curve)
{
	// Every wrapper asks this before curveNid, because curveNid returns NID_undef both for Ed25519
	// and for an unknown selector and cannot tell them apart.
	return curve == COMMUTIL_CURVE_ED25519;
}

} /* namespace */

extern "C" {

CommUtilRet CommUtil_ec_private2public_ex(unsigned char curve, const unsigned char *priv,
					  size_t privLen, unsigned char *pub, size_t *pubLen)
{
	// Ed25519 has its own key derivation. Testing it first keeps it from being reported as
	// COMMUTIL_ARGUMENTBAD by the NID_undef check below.
	if (isEd25519(curve))
		return CommUtil_Inner_ed_private2public(priv, privLen, pub, pubLen);
	int nid = curveNid(curve);
	// A selector outside the four known constants is refused here, before any curve work starts.
	if (nid == NID_undef)
		return COMMUTIL_ARGUMENTBAD;
	return CommUtil_Inner_ec_private2public(nid, priv, privLen, pub, pubLen);
}

CommUtilRet CommUtil_ec_point2compress_ex(unsigned char curve, const unsigned char *point,
					  size_t pointLen, unsigned char *out, size_t *outLen)
{
	// Compression exists only for the Weierstrass curves. Ed25519 gets COMMUTIL_CURVE_UNSUPPORTED
	// rather than COMMUTIL_ARGUMENTBAD, so a caller can tell a known curve that lacks the
	// operation from a bad selector.
	if (isEd25519(curve))
		return COMMUTIL_CURVE_UNSUPPORTED;
	int nid = curveNid(curve);
	if (nid == NID_undef)
		return COMMUTIL_ARGUMENTBAD;
	return CommUtil_Inner_ec_point2compress(nid, point, pointLen, out, outLen);
}

CommUtilRet CommUtil_ec_compress2point_ex(unsigned char curve, const unsigned char *compressed,
					  size_t compressedLen, unsigned char *out,
					  size_t *outLen)
{
	// Ed25519 is a known curve without decompression here, so it gets the same unsupported answer
	// as compression.
	if (isEd25519(curve))
		return COMMUTIL_CURVE_UNSUPPORTED;
	int nid = curveNid(curve);
	if (nid == NID_undef)
		return COMMUTIL_ARGUMENTBAD;
	return CommUtil_Inner_ec_compress2point(nid, compressed, compressedLen, out, outLen);
}

CommUtilRet CommUtil_ec_point_add_ex(unsigned char curve, const unsigned char *a, size_t aLen,
				     const unsigned char *b, size_t bLen, unsigned char *out,
				     size_t *outLen)
{
	// Point addition is also limited to the three NID curves.
	if (isEd25519(curve))
		return COMMUTIL_CURVE_UNSUPPORTED;
	int nid = curveNid(curve);
	if (nid == NID_undef)
		return COMMUTIL_ARGUMENTBAD;
	return CommUtil_Inner_ec_point_add(nid, a, aLen, b, bLen, out, outLen);
}

CommUtilRet CommUtil_ec_point_is_infinity_ex(unsigned char curve, const unsigned char *point,
					     size_t pointLen)
{
	// Ed25519 gets the unsupported answer here too, so the infinity test never reaches the
	// per-curve function for it.
	if (isEd25519(curve))
		return COMMUTIL_CURVE_UNSUPPORTED;
	int nid = curveNid(curve);
	if (nid == NID_undef)
		return COMMUTIL_ARGUMENTBAD;
	return CommUtil_Inner_ec_point_is_infinity(nid, point, pointLen);
}

CommUtilRet CommUtil_ec_get_order_ex(unsigned char curve, unsigned char *order,
				     size_t *orderLen)
{
	// Ed25519 gets the unsupported answer, so only the three NID curves report an order here.
	if (isEd25519(curve))
		return COMMUTIL_CURVE_UNSUPPORTED;
	int nid = curveNid(curve);
	if (nid == NID_undef)
		return COMMUTIL_ARGUMENTBAD;
	return CommUtil_Inner_ec_get_order(nid, order, orderLen);
}

CommUtilRet CommUtil_ec_signature_ex(unsigned char curve, const unsigned char *priv,
				     size_t privLen, const unsigned char *pub, size_t pubLen,
				     const unsigned char *digest, size_t digestLen,
				     unsigned char *sig, size_t *sigLen)
{
	/* Ed25519 signs the bytes as its message; the public key is not used. */
	if (isEd25519(curve))
		return CommUtil_Inner_ed_signature(priv, privLen, digest, digestLen, sig, sigLen);
	// The Weierstrass path passes both the private and the public key to the per-curve signer.
	int nid = curveNid(curve);
	if (nid == NID_undef)
		return COMMUTIL_ARGUMENTBAD;
	return CommUtil_Inner_ec_signature(nid, priv, privLen, pub, pubLen, digest, digestLen,
					   sig, sigLen);
}

CommUtilRet CommUtil_ec_verify_signature_ex(unsigned char curve, const unsigned char *pub,
					    size_t pubLen, const unsigned char *digest,
					    size_t digestLen, const unsigned char *sig,
					    size_t sigLen)
{
	// The digest bytes are verified as the Ed25519 message, matching how signing treats them.
	if (isEd25519(curve))
		return CommUtil_Inner_ed_verify_signature(pub, pubLen, digest, digestLen, sig,
							  sigLen);
	int nid = curveNid(curve);
	if (nid == NID_undef)
		return COMMUTIL_ARGUMENTBAD;
	return CommUtil_Inner_ec_verify_signature(nid, pub, pubLen, digest, digestLen, sig,
						  sigLen);
}

CommUtilRet CommUtil_ec_recover_public_ex(unsigned char curve, int recoveryId,
					  const unsigned char *digest, size_t digestLen,
					  const unsigned char *sig, size_t sigLen,
					  unsigned char *pub, size_t *pubLen)
{
	// Recovery answers COMMUTIL_FAIL for Ed25519, whereas the other operations missing for that
	// curve answer COMMUTIL_CURVE_UNSUPPORTED.
	if (isEd25519(curve))
		return COMMUTIL_FAIL;
	int nid = curveNid(curve);
	if (nid == NID_undef)
		return COMMUTIL_ARGUMENTBAD;
	// recoveryId is not checked here and goes to the per-curve function unchanged.
	return CommUtil_Inner_ec_recover_public(nid, recoveryId, digest, digestLen, sig, sigLen,
						pub, pubLen);
}

} /* extern "C" */
