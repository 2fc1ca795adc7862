/* Builds crypto-library keys from the raw bytes of the helper interface. */
#ifndef COSAPI_COMMUTIL_EC_ECKEYFACTORY_H
#define COSAPI_COMMUTIL_EC_ECKEYFACTORY_H

#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoInternal.h"
#include "COSAPI/DeviceIo/CommUtility/ec/EcGroup.h"

namespace cosapi {
namespace ec {

/* keyType "EC" (ECDSA) or "SM2" (the SM2 signature and cipher). pub is the
 * 64-byte point; priv, when given, the 32-byte scalar belonging to it.
 * Null when the library refuses the key. */
crypto::PkeyPtr makeKey(const EcGroup &group, const char *keyType, const unsigned char *priv,
			const unsigned char *pub);

} /* namespace ec */
} /* namespace cosapi */

#endif
