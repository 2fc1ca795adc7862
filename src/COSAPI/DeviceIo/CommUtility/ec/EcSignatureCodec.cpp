/*
 * Converts between DER-encoded ECDSA_SIG structures and the fixed 64-byte r || s form. derToRaw
 * parses the DER and left-pads each integer to 32 bytes. rawToDer builds an ECDSA_SIG from the two
 * halves, measures its encoding and writes only when it fits kMaxDerSignature.
 */
#include "COSAPI/DeviceIo/CommUtility/ec/EcSignatureCodec.h"

#include <openssl/ec.h>

#include <memory>

namespace cosapi {
namespace ec {

namespace {

using EcdsaSigPtr =
	std::unique_ptr<ECDSA_SIG, crypto::OsslFree<ECDSA_SIG, ECDSA_SIG_free>>;

} /* namespace */

bool derToRaw(const unsigned char *der, size_t derLen, unsigned char rs[kSignatureLen])
{
	const unsigned char *p = der;
	EcdsaSigPtr sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(derLen)));
	// Bytes left over after the structure fail this comparison, so a valid signature followed by
	// extra data is refused.
	if (!sig || p != der + derLen)
		return false;
	const BIGNUM *r = ECDSA_SIG_get0_r(sig.get());
	const BIGNUM *s = ECDSA_SIG_get0_s(sig.get());
	return BN_bn2binpad(r, rs, kScalarLen) == static_cast<int>(kScalarLen) &&
	       BN_bn2binpad(s, rs + kScalarLen, kScalarLen) == static_cast<int>(kScalarLen);
}

bool rawToDer(const unsigned char rs[kSignatureLen], unsigned char *der, size_t *derLen)
{
	EcdsaSigPtr sig(ECDSA_SIG_new());
	if (!sig)
		return false;
	BIGNUM *r = BN_bin2bn(rs, kScalarLen, nullptr);
	BIGNUM *s = BN_bin2bn(rs + kScalarLen, kScalarLen, nullptr);
	// ECDSA_SIG_set0 takes ownership of r and s only when it succeeds; on failure they still
	// belong to this code and are freed here.
	if (!r || !s || !ECDSA_SIG_set0(sig.get(), r, s)) {
		BN_free(r);
		BN_free(s);
		return false;
	}
	int needed = i2d_ECDSA_SIG(sig.get(), nullptr);
	// The length is checked before writing because der has room for only kMaxDerSignature bytes.
	// Two 32-byte integers that each need a sign byte take 2 + 2 × 35 = 72 bytes.
	if (needed <= 0 || static_cast<size_t>(needed) > kMaxDerSignature)
		return false;
	unsigned char *p = der;
	int written = i2d_ECDSA_SIG(sig.get(), &p);
	if (written != needed)
		return false;
	*derLen = static_cast<size_t>(written);
	return true;
}

} /* namespace ec */
} /* namespace cosapi */
