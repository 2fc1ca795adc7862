/*
 * Turns a raw 64-byte point, and optionally a 32-byte private scalar, into a library key of the
 * named type. It builds a parameter list of group name, 0x04-prefixed public point and private
 * number and passes it to the fromdata import. A given scalar must first pass readScalar's range
 * check. The import asks for a key pair when priv is given and for a public key otherwise.
 */
#include "COSAPI/DeviceIo/CommUtility/ec/EcKeyFactory.h"

#include <openssl/core_names.h>

#include <cstring>

namespace cosapi {
namespace ec {

using namespace crypto;

PkeyPtr makeKey(const EcGroup &group, const char *keyType, const unsigned char *priv,
		const unsigned char *pub)
{
	unsigned char encoded[1 + kPointLen];
	encoded[0] = POINT_CONVERSION_UNCOMPRESSED;
	std::memcpy(encoded + 1, pub, kPointLen);

	ParamBldPtr builder(OSSL_PARAM_BLD_new());
	if (!builder)
		return nullptr;
	SecretBnPtr d;
	if (priv && group.readScalar(priv, d) != COMMUTIL_OK)
		return nullptr;
	if (!OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME,
					     group.name(), 0) ||
	    !OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, encoded,
					      sizeof(encoded)) ||
	    (d && !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get())))
		return nullptr;
	ParamPtr params(OSSL_PARAM_BLD_to_param(builder.get()));
	PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, keyType, nullptr));
	if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1)
		return nullptr;
	EVP_PKEY *key = nullptr;
	if (EVP_PKEY_fromdata(ctx.get(), &key, d ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
			      params.get()) != 1)
		return nullptr;
	return PkeyPtr(key);
}

} /* namespace ec */
} /* namespace cosapi */
