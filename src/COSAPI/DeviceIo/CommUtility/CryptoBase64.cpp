/* Standard Base64 (RFC 4648 alphabet, "=" padding) without line feeds,
 * through the crypto library's encoder and decoder. */
#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoInternal.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretBuffer.h"

#include <algorithm>
#include <cstring>

namespace {

/* Whole groups of three bytes, so that the pieces join without padding
 * in between. */
constexpr size_t kEncodeChunk = 3 * 16384;

} /* namespace */

extern "C" {

CommUtilRet CommUtil_EncodeBase64(const unsigned char *in, size_t inLen, unsigned char *out,
				  size_t *outLen)
{
	if (!in || inLen == 0 || inLen > cosapi::crypto::kMaxInput || !outLen)
		return COMMUTIL_ARGUMENTBAD;

	/* Four characters per started group of three bytes, and the NUL. */
	const size_t length = 4 * ((inLen + 2) / 3) + 1;
	if (!out) {
		*outLen = length;
		return COMMUTIL_OK;
	}
	if (*outLen < length) {
		*outLen = length;
		return COMMUTIL_BUFFER_TOO_SMALL;
	}

	/* The block encoder writes no line feeds, so nothing has to be
	 * removed afterwards. */
	size_t written = 0;
	for (size_t done = 0; done < inLen;) {
		const size_t piece = std::min(kEncodeChunk, inLen - done);
		const int n = EVP_EncodeBlock(out + written, in + done, static_cast<int>(piece));
		if (n < 0)
			return COMMUTIL_CRYPTO_UPDATE_FAIL;
		written += static_cast<size_t>(n);
		done += piece;
	}
	if (written + 1 != length)
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	out[written] = '\0';
	*outLen = length;
	return COMMUTIL_OK;
}

CommUtilRet CommUtil_DecodeBase64(const unsigned char *in, size_t inLen, unsigned char *out,
				  size_t *outLen)
{
	if (!in || inLen == 0 || inLen > cosapi::crypto::kMaxInput || !outLen)
		return COMMUTIL_ARGUMENTBAD;
	/* The encoder's length counts the terminating NUL; a caller handing
	 * that length back still means the same text. */
	while (inLen > 0 && in[inLen - 1] == '\0')
		--inLen;
	if (inLen == 0)
		return COMMUTIL_CRYPTO_UPDATE_FAIL;

	/* Decoding never yields more bytes than characters. */
	cosapi::crypto::SecretBuffer work(inLen);
	if (!work.ok())
		return COMMUTIL_HOST_MEMORY;
	cosapi::crypto::EncodeCtxPtr ctx(EVP_ENCODE_CTX_new());
	if (!ctx)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	EVP_DecodeInit(ctx.get());
	int produced = 0;
	if (EVP_DecodeUpdate(ctx.get(), work.data(), &produced, in, static_cast<int>(inLen)) < 0)
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	int tail = 0;
	if (EVP_DecodeFinal(ctx.get(), work.data() + produced, &tail) < 0)
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	const size_t n = static_cast<size_t>(produced) + static_cast<size_t>(tail);

	if (!out) {
		*outLen = n;
		return COMMUTIL_OK;
	}
	if (*outLen < n) {
		*outLen = n;
		return COMMUTIL_BUFFER_TOO_SMALL;
	}
	if (n)
		std::memcpy(out, work.data(), n);
	*outLen = n;
	return COMMUTIL_OK;
}

} /* extern "C" */
