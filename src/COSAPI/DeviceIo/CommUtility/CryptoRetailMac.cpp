/* ISO/IEC 9797-1 MAC algorithm 3 ("retail MAC") over single DES. */
#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoInternal.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretBuffer.h"

namespace {

constexpr size_t kDesBlock = 8;

} /* namespace */

extern "C" {

// The whole input is CBC-chained under the first DES key. Only the final 8-byte block then goes
// through two further single-block DES steps, keyed by k2 and then k3, and the result is the
// 8-byte MAC.
CommUtilRet CommUtil_2des_mac8(const unsigned char *key, const unsigned char *iv,
			       const unsigned char *in, size_t inLen, unsigned char *out,
			       size_t *outLen)
{
	if (!key || !iv || !in || !out || !outLen || inLen == 0 ||
	    inLen > cosapi::crypto::kMaxInput)
		return COMMUTIL_ARGUMENTBAD;

	// key is read as three consecutive 8-byte keys, so at least 24 bytes must be readable.
	const unsigned char *k1 = key;
	const unsigned char *k2 = key + kDesBlock;
	const unsigned char *k3 = key + 2 * kDesBlock;

	/* Without padding DES-CBC writes at most the input length. */
	cosapi::crypto::SecretBuffer chain(inLen);
	if (!chain.ok())
		return COMMUTIL_HOST_MEMORY;
	size_t produced = 0;
	CommUtilRet ret = CommUtil_des_cbc(k1, iv, in, inLen, chain.data(), &produced, 0, 1);
	if (ret != COMMUTIL_OK)
		return ret;
	// With no complete 8-byte output block there is nothing to finish the MAC on.
	if (produced < kDesBlock)
		return COMMUTIL_CRYPTO_FINAL_FAIL;

	cosapi::crypto::SecretBuffer step(kDesBlock);
	if (!step.ok())
		return COMMUTIL_HOST_MEMORY;
	size_t stepLen = 0;
	// Only the last chained block feeds the final steps; the earlier CBC output is discarded.
	ret = CommUtil_des_ecb(k2, chain.data() + produced - kDesBlock, kDesBlock, step.data(),
			       &stepLen, 0, 0);
	if (ret != COMMUTIL_OK)
		return ret;
	size_t macLen = 0;
	ret = CommUtil_des_ecb(k3, step.data(), kDesBlock, out, &macLen, 0, 1);
	if (ret != COMMUTIL_OK)
		return ret;
	*outLen = kDesBlock;
	return COMMUTIL_OK;
}

} /* extern "C" */
