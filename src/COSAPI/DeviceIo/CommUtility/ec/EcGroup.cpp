/*
 * Wraps one named curve of the crypto library and converts between the helper interface's fixed
 * byte layouts and library scalars and points. All EcGroup values for a curve share one read-only
 * EC_GROUP, taken from a process-wide map that is guarded by a mutex and filled on first use. Each
 * EcGroup owns its own BN_CTX scratch space, which every conversion and multiplication passes to
 * the library. Callers check valid(), read inputs with readScalar, readPoint or readCompressed,
 * compute, and emit results with writePoint or writeCompressed; derivePublic chains readScalar, a
 * base-point multiplication and writePoint.
 */
#include "COSAPI/DeviceIo/CommUtility/ec/EcGroup.h"

#include <openssl/obj_mac.h>
#include <openssl/objects.h>

#include <cstring>
#include <map>
#include <mutex>

namespace cosapi {
namespace ec {

using crypto::BnPtr;
using crypto::EcPointPtr;
using crypto::SecretBnPtr;

namespace {

// ORs every byte into one accumulator instead of stopping at the first nonzero byte, so the loop
// always runs all n steps whatever the content.
bool allZero(const unsigned char *p, size_t n)
{
	unsigned char acc = 0;
	for (size_t i = 0; i < n; ++i)
		acc |= p[i];
	return acc == 0;
}

/* One group per curve for the life of the process, never freed: helpers
 * may still run while static objects are destroyed. A curve the library
 * does not know is not kept, and every EcGroup of it stays invalid. */
const EC_GROUP *sharedGroup(int nid)
{
	static std::mutex mutex;
	static std::map<int, EC_GROUP *> *groups = new std::map<int, EC_GROUP *>;
	std::lock_guard<std::mutex> lock(mutex);
	auto it = groups->find(nid);
	if (it != groups->end())
		return it->second;
	EC_GROUP *group = EC_GROUP_new_by_curve_name(nid);
	if (group)
		groups->emplace(nid, group);
	return group;
}

} /* namespace */

EcGroup::EcGroup(int nid) : nid_(nid), group_(sharedGroup(nid)), ctx_(BN_CTX_new())
{
}

const char *EcGroup::name() const
{
	return OBJ_nid2sn(nid_);
}

const BIGNUM *EcGroup::order() const
{
	return EC_GROUP_get0_order(group_);
}

EcPointPtr EcGroup::newPoint() const
{
	return EcPointPtr(EC_POINT_new(group_));
}

CommUtilRet EcGroup::readScalar(const unsigned char *priv, SecretBnPtr &d) const
{
	d.reset(BN_secure_new());
	if (!d || !BN_bin2bn(priv, kScalarLen, d.get()))
		return COMMUTIL_HOST_MEMORY;
	// Scalars at or above this limit are refused, so the ECDSA curves accept 1 through n - 1 and
	// SM2 accepts 1 through n - 2.
	BnPtr limit(BN_dup(order()));
	if (!limit)
		return COMMUTIL_HOST_MEMORY;
	/* SM2 needs 1 + d to be invertible modulo n. */
	if (nid_ == NID_sm2 && !BN_sub_word(limit.get(), 1))
		return COMMUTIL_CRYPTO_INIT_FAIL;
	if (BN_is_zero(d.get()) || BN_cmp(d.get(), limit.get()) >= 0)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	return COMMUTIL_OK;
}

CommUtilRet EcGroup::derivePublic(const unsigned char *priv, unsigned char pub[kPointLen]) const
{
	SecretBnPtr d;
	CommUtilRet ret = readScalar(priv, d);
	if (ret != COMMUTIL_OK)
		return ret;
	EcPointPtr point = newPoint();
	if (!point)
		return COMMUTIL_HOST_MEMORY;
	if (!EC_POINT_mul(group_, point.get(), d.get(), nullptr, nullptr, bnCtx()))
		return COMMUTIL_CRYPTO_INIT_FAIL;
	return writePoint(point.get(), pub);
}

CommUtilRet EcGroup::readPoint(const unsigned char xy[kPointLen], EcPointPtr &point) const
{
	point = newPoint();
	if (!point)
		return COMMUTIL_HOST_MEMORY;
	// Sixty-four zero bytes are the interface's encoding of infinity, which has no affine
	// coordinates and so cannot go through the parser below.
	if (allZero(xy, kPointLen))
		return EC_POINT_set_to_infinity(group_, point.get()) ? COMMUTIL_OK
									 : COMMUTIL_CRYPTO_UPDATE_FAIL;
	unsigned char encoded[1 + kPointLen];
	// The octet parser expects the uncompressed prefix byte in front of x || y, so a 65-byte
	// buffer is built here.
	encoded[0] = POINT_CONVERSION_UNCOMPRESSED;
	std::memcpy(encoded + 1, xy, kPointLen);
	/* The parser checks that the coordinates lie on the curve. */
	if (!EC_POINT_oct2point(group_, point.get(), encoded, sizeof(encoded), bnCtx()))
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	return COMMUTIL_OK;
}

CommUtilRet EcGroup::writePoint(const EC_POINT *point, unsigned char xy[kPointLen]) const
{
	if (EC_POINT_is_at_infinity(group_, point)) {
		std::memset(xy, 0, kPointLen);
		return COMMUTIL_OK;
	}
	unsigned char encoded[1 + kPointLen];
	if (EC_POINT_point2oct(group_, point, POINT_CONVERSION_UNCOMPRESSED, encoded,
			       sizeof(encoded), bnCtx()) != sizeof(encoded))
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	std::memcpy(xy, encoded + 1, kPointLen);
	return COMMUTIL_OK;
}

CommUtilRet EcGroup::readCompressed(const unsigned char in[kCompressedLen],
				    EcPointPtr &point) const
{
	// Only the two compressed prefixes pass: 0x02 for even y and 0x03 for odd y. The one-byte
	// infinity form and uncompressed or hybrid forms are refused before parsing.
	if (in[0] != POINT_CONVERSION_COMPRESSED && in[0] != (POINT_CONVERSION_COMPRESSED | 1))
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	point = newPoint();
	if (!point)
		return COMMUTIL_HOST_MEMORY;
	if (!EC_POINT_oct2point(group_, point.get(), in, kCompressedLen, bnCtx()))
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	return COMMUTIL_OK;
}

CommUtilRet EcGroup::writeCompressed(const EC_POINT *point,
				     unsigned char out[kCompressedLen]) const
{
	// Infinity has no 33-byte form in this interface, so it is refused rather than written.
	if (EC_POINT_is_at_infinity(group_, point))
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	if (EC_POINT_point2oct(group_, point, POINT_CONVERSION_COMPRESSED, out,
			       kCompressedLen, bnCtx()) != kCompressedLen)
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	return COMMUTIL_OK;
}

} /* namespace ec */
} /* namespace cosapi */
