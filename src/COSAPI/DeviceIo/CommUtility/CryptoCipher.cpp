/* Block ciphers: AES, SM4, triple DES and DES over the EVP cipher interface. */
#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoInternal.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoLegacy.h"

#include <openssl/crypto.h>

namespace cosapi {
namespace crypto {

// Every fixed-size helper below ends here: one fresh context per call, freed by its owner on every
// return path, so no key schedule outlives the call.
CommUtilRet runCipher(const EVP_CIPHER *cipher, const unsigned char *key,
		      const unsigned char *iv, const unsigned char *in, size_t inLen,
		      unsigned char *out, size_t *outLen, int padding, int encrypt)
{
	// *outLen is only written, never read, so out must already have room for inLen plus one block
	// when padding is on; the bound against kMaxInput keeps the int cast below exact.
	if (!key || !in || !out || !outLen || inLen == 0 || inLen > kMaxInput)
		return COMMUTIL_ARGUMENTBAD;
	// A cipher the library cannot supply counts as an init failure, not a bad argument.
	if (!cipher)
		return COMMUTIL_CRYPTO_INIT_FAIL;

	CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
	if (!ctx)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key, iv, encrypt ? 1 : 0) != 1)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	// Padding is set after the init call, which prepares the context for the cipher; a nonzero
	// value turns PKCS padding on.
	if (EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0) != 1)
		return COMMUTIL_CRYPTO_INIT_FAIL;

	int produced = 0;
	// In the block modes update writes only whole blocks: for a 20-byte AES encryption with
	// padding it writes 16 and final adds 16 more, giving 32, while with padding off an input that
	// is not a block multiple makes final fail.
	if (EVP_CipherUpdate(ctx.get(), out, &produced, in, static_cast<int>(inLen)) != 1)
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	int tail = 0;
	// Final writes after what update produced; on any failure out may hold partial output while
	// *outLen keeps its old value.
	if (EVP_CipherFinal_ex(ctx.get(), out + produced, &tail) != 1)
		return COMMUTIL_CRYPTO_FINAL_FAIL;
	*outLen = static_cast<size_t>(produced) + static_cast<size_t>(tail);
	return COMMUTIL_OK;
}

} /* namespace crypto */
} /* namespace cosapi */

using cosapi::crypto::runCipher;

namespace {

// One DES block of zeros, used when a triple DES or DES CBC call gets no IV.
const unsigned char kZeroIv8[8] = {};

CommUtilRet runWithIv(const EVP_CIPHER *cipher, const unsigned char *key,
		      const unsigned char *iv, const unsigned char *in, size_t inLen,
		      unsigned char *out, size_t *outLen, int padding, int encrypt)
{
	// AES and SM4 modes with an IV refuse a null one here rather than let init run without it.
	if (!iv)
		return COMMUTIL_ARGUMENTBAD;
	return runCipher(cipher, key, iv, in, inLen, out, outLen, padding, encrypt);
}

/* Single DES needs the legacy provider; it is loaded only here. */
CommUtilRet runDes(const EVP_CIPHER *cipher, const unsigned char *key, const unsigned char *iv,
		   const unsigned char *in, size_t inLen, unsigned char *out, size_t *outLen,
		   int padding, int encrypt)
{
	// The same checks as runCipher, so a bad call is refused before the legacy provider is loaded.
	if (!key || !in || !out || !outLen || inLen == 0 || inLen > cosapi::crypto::kMaxInput)
		return COMMUTIL_ARGUMENTBAD;
	if (!cosapi::crypto::LegacyProvider::ensureLoaded())
		return COMMUTIL_CRYPTO_INIT_FAIL;
	return runCipher(cipher, key, iv, in, inLen, out, outLen, padding, encrypt);
}

/* SM4-CBC carries every secure-channel frame: fetched from the provider
 * once instead of on every call (never freed, like the library's own
 * built-in cipher objects). */
const EVP_CIPHER *sm4Cbc()
{
	// A function-local static is set up once and thread-safely; if the fetch fails it stays null
	// and every call falls back to the built-in SM4-CBC object.
	static const EVP_CIPHER *fetched = EVP_CIPHER_fetch(nullptr, "SM4-CBC", nullptr);
	return fetched ? fetched : EVP_sm4_cbc();
}

} /* namespace */

extern "C" {

CommUtilRet CommUtil_aes256_ecb(const unsigned char *key, const unsigned char *in, size_t inLen,
				unsigned char *out, size_t *outLen, int padding, int encrypt)
{
	// ECB modes take no IV, so null is passed.
	return runCipher(EVP_aes_256_ecb(), key, nullptr, in, inLen, out, outLen, padding, encrypt);
}

CommUtilRet CommUtil_aes256_cbc(const unsigned char *key, const unsigned char *iv,
				const unsigned char *in, size_t inLen, unsigned char *out,
				size_t *outLen, int padding, int encrypt)
{
	return runWithIv(EVP_aes_256_cbc(), key, iv, in, inLen, out, outLen, padding, encrypt);
}

CommUtilRet CommUtil_aes128_ecb(const unsigned char *key, const unsigned char *in, size_t inLen,
				unsigned char *out, size_t *outLen, int padding, int encrypt)
{
	return runCipher(EVP_aes_128_ecb(), key, nullptr, in, inLen, out, outLen, padding, encrypt);
}

CommUtilRet CommUtil_aes128_cbc(const unsigned char *key, const unsigned char *iv,
				const unsigned char *in, size_t inLen, unsigned char *out,
				size_t *outLen, int padding, int encrypt)
{
	return runWithIv(EVP_aes_128_cbc(), key, iv, in, inLen, out, outLen, padding, encrypt);
}

CommUtilRet CommUtil_sm4_ecb(const unsigned char *key, const unsigned char *in, size_t inLen,
			     unsigned char *out, size_t *outLen, int padding, int encrypt)
{
	return runCipher(EVP_sm4_ecb(), key, nullptr, in, inLen, out, outLen, padding, encrypt);
}

CommUtilRet CommUtil_sm4_cbc(const unsigned char *key, const unsigned char *iv,
			     const unsigned char *in, size_t inLen, unsigned char *out,
			     size_t *outLen, int padding, int encrypt)
{
	return runWithIv(sm4Cbc(), key, iv, in, inLen, out, outLen, padding, encrypt);
}

CommUtilRet CommUtil_sm4_ofb(const unsigned char *key, const unsigned char *iv,
			     const unsigned char *in, size_t inLen, unsigned char *out,
			     size_t *outLen, int padding, int encrypt)
{
	return runWithIv(EVP_sm4_ofb(), key, iv, in, inLen, out, outLen, padding, encrypt);
}

CommUtilRet CommUtil_sm4_cfb(const unsigned char *key, const unsigned char *iv,
			     const unsigned char *in, size_t inLen, unsigned char *out,
			     size_t *outLen, int padding, int encrypt)
{
	// The 128-bit feedback variant of CFB.
	return runWithIv(EVP_sm4_cfb128(), key, iv, in, inLen, out, outLen, padding, encrypt);
}

CommUtilRet CommUtil_3des_ede3_ecb(const unsigned char *key, const unsigned char *in,
				   size_t inLen, unsigned char *out, size_t *outLen, int padding,
				   int encrypt)
{
	return runCipher(EVP_des_ede3_ecb(), key, nullptr, in, inLen, out, outLen, padding,
			 encrypt);
}

CommUtilRet CommUtil_3des_ede3_cbc(const unsigned char *key, const unsigned char *iv,
				   const unsigned char *in, size_t inLen, unsigned char *out,
				   size_t *outLen, int padding, int encrypt)
{
	// Unlike the AES and SM4 CBC calls, a null iv is not refused here but replaced by eight zero
	// bytes.
	return runCipher(EVP_des_ede3_cbc(), key, iv ? iv : kZeroIv8, in, inLen, out, outLen,
			 padding, encrypt);
}

CommUtilRet CommUtil_des_ecb(const unsigned char *key, const unsigned char *in, size_t inLen,
			     unsigned char *out, size_t *outLen, int padding, int encrypt)
{
	// Goes through runDes so the legacy provider is loaded first.
	return runDes(EVP_des_ecb(), key, nullptr, in, inLen, out, outLen, padding, encrypt);
}

CommUtilRet CommUtil_des_cbc(const unsigned char *key, const unsigned char *iv,
			     const unsigned char *in, size_t inLen, unsigned char *out,
			     size_t *outLen, int padding, int encrypt)
{
	return runDes(EVP_des_cbc(), key, iv ? iv : kZeroIv8, in, inLen, out, outLen, padding,
		      encrypt);
}

} /* extern "C" */
