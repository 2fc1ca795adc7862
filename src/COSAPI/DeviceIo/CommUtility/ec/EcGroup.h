/* One named curve with the byte layouts of the helper interface: 32-byte
 * scalars, 64-byte points x || y (64 zero bytes for the point at
 * infinity) and 33-byte compressed points. */
#ifndef COSAPI_COMMUTIL_EC_ECGROUP_H
#define COSAPI_COMMUTIL_EC_ECGROUP_H

#include <cstddef>

#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoInternal.h"

namespace cosapi {
namespace ec {

constexpr size_t kScalarLen = 32;
constexpr size_t kPointLen = 64;
constexpr size_t kCompressedLen = 33;
constexpr size_t kSignatureLen = 64;

class EcGroup
{
public:
	/* The curve itself is made once per process and shared (the crypto
	 * library only reads it); each EcGroup has its own scratch context. */
	explicit EcGroup(int nid);

	bool valid() const { return group_ && ctx_; }
	int nid() const { return nid_; }
	/* The group's name as the key interface takes it. */
	const char *name() const;
	const EC_GROUP *get() const { return group_; }
	const BIGNUM *order() const;
	BN_CTX *bnCtx() const { return ctx_.get(); }
	crypto::EcPointPtr newPoint() const;

	/* Reads a private scalar, refusing 0 and values not below the order
	 * (SM2 keys also refuse n - 1): CRYPTO_INIT_FAIL. */
	CommUtilRet readScalar(const unsigned char *priv, crypto::SecretBnPtr &d) const;
	CommUtilRet derivePublic(const unsigned char *priv, unsigned char pub[kPointLen]) const;

	/* Bytes that are no point of the curve: CRYPTO_UPDATE_FAIL. */
	CommUtilRet readPoint(const unsigned char xy[kPointLen], crypto::EcPointPtr &point) const;
	CommUtilRet writePoint(const EC_POINT *point, unsigned char xy[kPointLen]) const;
	CommUtilRet readCompressed(const unsigned char in[kCompressedLen],
				   crypto::EcPointPtr &point) const;
	CommUtilRet writeCompressed(const EC_POINT *point, unsigned char out[kCompressedLen]) const;

private:
	int nid_;
	const EC_GROUP *group_;
	crypto::BnCtxPtr ctx_;
};

} /* namespace ec */
} /* namespace cosapi */

#endif
