/* ECDSA written with the curve arithmetic directly. The crypto library's
 * EC key type refuses the SM2 curve (it belongs to the SM2 key type, which
 * only does SM2 signatures), so plain ECDSA over that curve is done here. */
#ifndef COSAPI_COMMUTIL_EC_ECDSARAW_H
#define COSAPI_COMMUTIL_EC_ECDSARAW_H

#include <cstddef>

#include "COSAPI/DeviceIo/CommUtility/ec/EcGroup.h"

namespace cosapi {
namespace ec {

/* Signs the digest (its leftmost bits, as long as the order) with a fresh
 * random nonce; rs receives r || s. */
CommUtilRet rawEcdsaSign(const EcGroup &group, const BIGNUM *d, const unsigned char *digest,
			 size_t digestLen, unsigned char rs[kSignatureLen]);
bool rawEcdsaVerify(const EcGroup &group, const EC_POINT *q, const unsigned char *digest,
		    size_t digestLen, const unsigned char rs[kSignatureLen]);

} /* namespace ec */
} /* namespace cosapi */

#endif
