/* SM4-CBC under one key kept ready across calls. */
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoKeyedCipher.h"

#include <openssl/crypto.h>

#include <cstring>

#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoInternal.h"

namespace cosapi {
namespace crypto {

namespace {

/* Fetched from the provider once (never freed, like the library's own
 * built-in cipher objects). */
const EVP_CIPHER *sm4CbcCipher()
{
	static const EVP_CIPHER *fetched = EVP_CIPHER_fetch(nullptr, "SM4-CBC", nullptr);
	return fetched ? fetched : EVP_sm4_cbc();
}

CommUtilRet update(EVP_CIPHER_CTX *ctx, const unsigned char *in, size_t inLen, unsigned char *out,
		   size_t expected)
{
	int n = 0;
	if (EVP_CipherUpdate(ctx, out, &n, in, static_cast<int>(inLen)) != 1)
		return COMMUTIL_CRYPTO_UPDATE_FAIL;
	/* Without padding in the context every whole block comes straight out. */
	return static_cast<size_t>(n) == expected ? COMMUTIL_OK : COMMUTIL_CRYPTO_FINAL_FAIL;
}

} /* namespace */

std::unique_ptr<KeyedCipher> KeyedCipher::sm4Cbc(const unsigned char *key)
{
	if (!key)
		return nullptr;
	std::unique_ptr<KeyedCipher> cipher(new KeyedCipher());
	for (Direction *d : { &cipher->encrypt_, &cipher->decrypt_ }) {
		d->encrypt = d == &cipher->encrypt_ ? 1 : 0;
		d->ctx.reset(EVP_CIPHER_CTX_new());
		if (!d->ctx ||
		    EVP_CipherInit_ex(d->ctx.get(), sm4CbcCipher(), nullptr, key, nullptr,
				      d->encrypt) != 1 ||
		    EVP_CIPHER_CTX_set_padding(d->ctx.get(), 0) != 1 ||
		    EVP_CIPHER_CTX_get_key_length(d->ctx.get()) != static_cast<int>(kKeyLength) ||
		    EVP_CIPHER_CTX_get_block_size(d->ctx.get()) != static_cast<int>(kBlock) ||
		    !d->restart())
			return nullptr;
	}
	return cipher;
}

bool KeyedCipher::Direction::restart()
{
	std::memset(chain, 0, sizeof(chain));
	if (EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, nullptr, chain, encrypt) == 1)
		return true;
	ctx.reset();
	return false;
}

/* The context chains on from the last block of the previous call. Instead
 * of setting a new IV (a costly re-initialisation), the first block is
 * moved by chain ^ iv: encrypting p0 ^ chain ^ iv under the chain is
 * encrypting p0 under the iv. */
CommUtilRet KeyedCipher::encrypt(const unsigned char *iv, const unsigned char *in, size_t inLen,
				 unsigned char *out, size_t *outLen)
{
	if (!iv || !in || !out || !outLen || inLen == 0 || inLen > kMaxInput - kBlock)
		return COMMUTIL_ARGUMENTBAD;
	std::lock_guard<std::mutex> guard(encrypt_.lock);
	if (!encrypt_.ctx)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	const size_t whole = inLen - inLen % kBlock;
	const size_t total = whole + kBlock;
	/* The last partial block and its padding. */
	unsigned char last[kBlock];
	const size_t rest = inLen - whole;
	std::memcpy(last, in + whole, rest);
	std::memset(last + rest, static_cast<int>(kBlock - rest), kBlock - rest);
	unsigned char first[kBlock];
	const unsigned char *firstPlain = whole ? in : last;
	for (size_t i = 0; i < kBlock; ++i)
		first[i] = static_cast<unsigned char>(firstPlain[i] ^ encrypt_.chain[i] ^ iv[i]);

	EVP_CIPHER_CTX *ctx = encrypt_.ctx.get();
	CommUtilRet ret = update(ctx, first, kBlock, out, kBlock);
	if (ret == COMMUTIL_OK && whole > kBlock)
		ret = update(ctx, in + kBlock, whole - kBlock, out + kBlock, whole - kBlock);
	if (ret == COMMUTIL_OK && whole)
		ret = update(ctx, last, kBlock, out + whole, kBlock);
	OPENSSL_cleanse(first, sizeof(first));
	OPENSSL_cleanse(last, sizeof(last));
	if (ret != COMMUTIL_OK) {
		encrypt_.restart();
		return ret;
	}
	std::memcpy(encrypt_.chain, out + total - kBlock, kBlock);
	*outLen = total;
	return COMMUTIL_OK;
}

/* As for encryption: the first plain block comes out XORed with the chain
 * instead of the iv, and is moved back. */
CommUtilRet KeyedCipher::decrypt(const unsigned char *iv, const unsigned char *in, size_t inLen,
				 unsigned char *out, size_t *outLen)
{
	if (!iv || !in || !out || !outLen || inLen == 0 || inLen > kMaxInput)
		return COMMUTIL_ARGUMENTBAD;
	/* Not whole blocks, or a padding that does not check out, is a failed
	 * final step, as the crypto library's own padding reports it. */
	if (inLen % kBlock != 0)
		return COMMUTIL_CRYPTO_FINAL_FAIL;
	std::lock_guard<std::mutex> guard(decrypt_.lock);
	if (!decrypt_.ctx)
		return COMMUTIL_CRYPTO_INIT_FAIL;
	/* Taken before the call, so that in and out may be the same bytes. */
	unsigned char nextChain[kBlock];
	std::memcpy(nextChain, in + inLen - kBlock, kBlock);
	CommUtilRet ret = update(decrypt_.ctx.get(), in, inLen, out, inLen);
	if (ret != COMMUTIL_OK) {
		decrypt_.restart();
		OPENSSL_cleanse(out, inLen);
		return ret;
	}
	for (size_t i = 0; i < kBlock; ++i)
		out[i] = static_cast<unsigned char>(out[i] ^ decrypt_.chain[i] ^ iv[i]);
	std::memcpy(decrypt_.chain, nextChain, kBlock);

	const size_t pad = out[inLen - 1];
	bool good = pad >= 1 && pad <= kBlock;
	for (size_t i = 0; good && i < pad; ++i)
		good = out[inLen - 1 - i] == pad;
	if (!good) {
		/* Nothing of a refused plain text is handed back. */
		OPENSSL_cleanse(out, inLen);
		return COMMUTIL_CRYPTO_FINAL_FAIL;
	}
	*outLen = inLen - pad;
	return COMMUTIL_OK;
}

} /* namespace crypto */
} /* namespace cosapi */
