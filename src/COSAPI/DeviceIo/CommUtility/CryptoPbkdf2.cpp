/* PBKDF2 (RFC 8018) over any function with the HMAC signature. */
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoInternal.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretBuffer.h"

#include <algorithm>
#include <cstring>

namespace {

using cosapi::crypto::SecretBuffer;

/* One PRF call that must fill exactly hLen bytes. */
CommUtilRet callPrf(CommUtil_PrfFunc prf, const unsigned char *password, size_t passwordLength,
		    const unsigned char *in, size_t inLen, unsigned char *out, size_t hLen)
{
	// len starts at hLen to tell prf how much room out has. prf is expected to replace it with the
	// number of bytes it wrote.
	size_t len = hLen;
	CommUtilRet ret = prf(password, passwordLength, in, inLen, out, &len);
	if (ret != COMMUTIL_OK)
		return ret;
	/* hLen must be the PRF's output size. */
	return len == hLen ? COMMUTIL_OK : COMMUTIL_ARGUMENTBAD;
}

} /* namespace */

extern "C" {

// Each output block T_i is U_1 ^ U_2 ^ ... ^ U_c, where U_1 = PRF(password, salt || INT(i)) and
// each later U is the PRF of the one before it. The blocks are written one after another into out.
// A too-small *outLen gets the needed byte count back.
CommUtilRet CommUtil_pbkdf2(CommUtil_PrfFunc prf, size_t hLen, const unsigned char *password,
			    size_t passwordLength, const unsigned char *salt, size_t saltLength,
			    uint32_t iterations, uint32_t keyBits, unsigned char *out,
			    size_t *outLen)
{
	if (!prf || !password || !outLen || hLen == 0 || passwordLength == 0 || iterations == 0 ||
	    keyBits == 0 || !out)
		return COMMUTIL_ARGUMENTBAD;
	if ((!salt && saltLength != 0) || saltLength > cosapi::crypto::kMaxInput - 4)
		return COMMUTIL_ARGUMENTBAD;

	// keyBits is rounded up to whole bytes; for example, 100 bits needs 13 bytes.
	const size_t need = (static_cast<size_t>(keyBits) + 7) / 8;
	if (*outLen < need) {
		*outLen = need;
		return COMMUTIL_BUFFER_TOO_SMALL;
	}

	SecretBuffer blockInput(saltLength + 4);
	SecretBuffer u(hLen);
	SecretBuffer next(hLen);
	SecretBuffer t(hLen);
	if (!blockInput.ok() || !u.ok() || !next.ok() || !t.ok())
		return COMMUTIL_HOST_MEMORY;

	const size_t capacity = *outLen;
	// This is the ceiling of need / hLen. For need 40 and hLen 32 it gives (39 / 32) + 1 = 2
	// blocks.
	const size_t blocks = (need - 1) / hLen + 1;
	for (size_t i = 1; i <= blocks; ++i) {
		/* Block input: salt || INT(i), big-endian. */
		cosapi::ByteWriter writer(blockInput.data(), blockInput.size());
		// An empty salt is allowed, and then the block input is just the 4-byte counter.
		if ((saltLength && !writer.bytes(salt, saltLength)) ||
		    !writer.be32(static_cast<uint32_t>(i)))
			return COMMUTIL_ARGUMENTBAD;

		CommUtilRet ret = callPrf(prf, password, passwordLength, blockInput.data(),
					  writer.size(), u.data(), hLen);
		if (ret != COMMUTIL_OK)
			return ret;
		std::memcpy(t.data(), u.data(), hLen);
		for (uint32_t j = 2; j <= iterations; ++j) {
			ret = callPrf(prf, password, passwordLength, u.data(), hLen, next.data(),
				      hLen);
			if (ret != COMMUTIL_OK)
				return ret;
			std::memcpy(u.data(), next.data(), hLen);
			for (size_t k = 0; k < hLen; ++k)
				t.data()[k] ^= u.data()[k];
		}

		const size_t offset = (i - 1) * hLen;
		// The last block is cut to the room left in the caller's buffer. With capacity 40 and hLen
		// 32, block 2 sits at offset 32 and copies 8 bytes.
		std::memcpy(out + offset, t.data(), std::min(hLen, capacity - offset));
	}
	return COMMUTIL_OK;
}

} /* extern "C" */
