/* Point conversions and arithmetic on the Weierstrass curves. */
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoInternal.h"
#include "COSAPI/DeviceIo/CommUtility/ec/CommUtilEcInner.h"
#include "COSAPI/DeviceIo/CommUtility/ec/EcGroup.h"

#include <openssl/obj_mac.h>

namespace {

using namespace cosapi::ec;
using cosapi::crypto::deliverOutput;
using cosapi::crypto::EcPointPtr;

// Only these three curves are accepted; any other nid gives ARGUMENTBAD before any library work,
// even if the library knows the curve.
bool knownCurve(int nid)
{
	return nid == NID_secp256k1 || nid == NID_X9_62_prime256v1 || nid == NID_sm2;
}

} /* namespace */

extern "C" {

// Computes d·G. A scalar of zero, or one not below the order (n - 1 and above for SM2), fails in
// readScalar with CRYPTO_INIT_FAIL before any output is written.
CommUtilRet CommUtil_Inner_ec_private2public(int nid, const unsigned char *priv, size_t privLen,
					     unsigned char *pub, size_t *pubLen)
{
	if (!knownCurve(nid) || !priv || privLen != kScalarLen || !pubLen)
		return COMMUTIL_ARGUMENTBAD;
	// Each exported helper builds its own EcGroup, so no two calls share a scratch context.
	EcGroup group(nid);
	if (!group.valid())
		return COMMUTIL_CRYPTO_INIT_FAIL;
	unsigned char point[kPointLen];
	CommUtilRet ret = group.derivePublic(priv, point);
	if (ret != COMMUTIL_OK)
		return ret;
	return deliverOutput(point, kPointLen, pub, pubLen);
}

// An all-zero input reads as infinity and then fails in writeCompressed with CRYPTO_UPDATE_FAIL.
// Any x || y that is off the curve fails the same way.
CommUtilRet CommUtil_Inner_ec_point2compress(int nid, const unsigned char *point,
					     size_t pointLen, unsigned char *out,
					     size_t *outLen)
{
	if (!knownCurve(nid) || !point || pointLen != kPointLen || !outLen)
		return COMMUTIL_ARGUMENTBAD;
	EcGroup group(nid);
	if (!group.valid())
		return COMMUTIL_CRYPTO_INIT_FAIL;
	EcPointPtr p;
	CommUtilRet ret = group.readPoint(point, p);
	if (ret != COMMUTIL_OK)
		return ret;
	unsigned char compressed[kCompressedLen];
	ret = group.writeCompressed(p.get(), compressed);
	if (ret != COMMUTIL_OK)
		return ret;
	return deliverOutput(compressed, kCompressedLen, out, outLen);
}

// A 0x02 or 0x03 prefix followed by x is expanded to x || y; an x that has no point on the curve
// fails in the parser.
CommUtilRet CommUtil_Inner_ec_compress2point(int nid, const unsigned char *compressed,
					     size_t compressedLen, unsigned char *out,
					     size_t *outLen)
{
	if (!knownCurve(nid) || !compressed || compressedLen != kCompressedLen || !outLen)
		return COMMUTIL_ARGUMENTBAD;
	EcGroup group(nid);
	if (!group.valid())
		return COMMUTIL_CRYPTO_INIT_FAIL;
	EcPointPtr p;
	CommUtilRet ret = group.readCompressed(compressed, p);
	if (ret != COMMUTIL_OK)
		return ret;
	unsigned char point[kPointLen];
	ret = group.writePoint(p.get(), point);
	if (ret != COMMUTIL_OK)
		return ret;
	return deliverOutput(point, kPointLen, out, outLen);
}

CommUtilRet CommUtil_Inner_ec_point_add(int nid, const unsigned char *a, size_t aLen,
					const unsigned char *b, size_t bLen, unsigned char *out,
					size_t *outLen)
{
	if (!knownCurve(nid) || !a || aLen != kPointLen || !b || bLen != kPointLen || !outLen)
		return COMMUTIL_ARGUMENTBAD;
	EcGroup group(nid);
	if (!group.valid())
		return COMMUTIL_CRYPTO_INIT_FAIL;
	EcPointPtr pa, pb;
	CommUtilRet ret = group.readPoint(a, pa);
	if (ret == COMMUTIL_OK)
		ret = group.readPoint(b, pb);
	if (ret != COMMUTIL_OK)
		return ret;
	EcPointPtr sum = group.newPoint();
	if (!sum)
		return COMMUTIL_HOST_MEMORY;
	// Either input may be the all-zero infinity encoding. P + (-P) gives infinity, which
	// writePoint returns as 64 zero bytes.
	if (!EC_POINT_add(group.get(), sum.get(), pa.get(), pb.get(), group.bnCtx()))
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	unsigned char point[kPointLen];
	ret = group.writePoint(sum.get(), point);
	if (ret != COMMUTIL_OK)
		return ret;
	return deliverOutput(point, kPointLen, out, outLen);
}

CommUtilRet CommUtil_Inner_ec_point_is_infinity(int nid, const unsigned char *point,
						size_t pointLen)
{
	if (!knownCurve(nid) || !point || pointLen != kPointLen)
		return COMMUTIL_ARGUMENTBAD;
	EcGroup group(nid);
	if (!group.valid())
		return COMMUTIL_CRYPTO_INIT_FAIL;
	EcPointPtr p;
	CommUtilRet ret = group.readPoint(point, p);
	if (ret != COMMUTIL_OK)
		return ret;
	// The answer travels in the status value itself: 1 for infinity (the all-zero input) and 0 for
	// any other point on the curve. Bad arguments or an off-curve point give the usual error
	// codes.
	return EC_POINT_is_at_infinity(group.get(), p.get()) ? 1 : 0;
}

CommUtilRet CommUtil_Inner_ec_get_order(int nid, unsigned char *order, size_t *orderLen)
{
	if (!knownCurve(nid) || !orderLen)
		return COMMUTIL_ARGUMENTBAD;
	EcGroup group(nid);
	if (!group.valid())
		return COMMUTIL_CRYPTO_INIT_FAIL;
	unsigned char n[kScalarLen];
	// The three accepted curves all have 256-bit orders, so the order fills exactly 32 bytes.
	if (BN_bn2binpad(group.order(), n, kScalarLen) != static_cast<int>(kScalarLen))
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	return deliverOutput(n, kScalarLen, order, orderLen);
}

} /* extern "C" */
