/*
 * Keeps a command's channel key and IV in zero-filled 128-byte buffers and caches an SM4-CBC
 * cipher built from the key; a key change drops the cache under the same lock that builds it.
 */
#include "COSAPI/CommandChannel/CmdCryptParam.h"

#include <algorithm>

#include <openssl/crypto.h>

#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoKeyedCipher.h"

CmdCryptParam::CmdCryptParam() = default;

CmdCryptParam::~CmdCryptParam()
{
	/* Session keys do not outlive the record in freed memory. */
	if (!key_.empty())
		OPENSSL_cleanse(key_.data(), key_.size());
	if (!iv_.empty())
		OPENSSL_cleanse(iv_.data(), iv_.size());
}

void CmdCryptParam::allocateBuffers()
{
	if (key_.empty()) {
		dropCipher();
		key_.assign(kBufferSize, 0);
	}
	if (iv_.empty())
		iv_.assign(kBufferSize, 0);
}

// The key is stored before the IV is checked, so a too-long IV fails with the new key already in
// place.
COSRet CmdCryptParam::setSymmKey(_CmdCryptAlgID algorithm, _CmdCryptMode mode,
				 const unsigned char *key, size_t keyLength,
				 const unsigned char *iv, size_t ivLength)
{
	algorithm_ = algorithm;
	mode_ = mode;
	if (key && keyLength) {
		if (keyLength > kBufferSize)
			return COS_DATA_LEN_ERROR;
		dropCipher();
		/* Nothing of the previous key may trail a shorter one. */
		key_.assign(kBufferSize, 0);
		std::copy(key, key + keyLength, key_.begin());
		keyLength_ = keyLength;
	}
	if (iv && ivLength) {
		if (ivLength > kBufferSize)
			return COS_DATA_LEN_ERROR;
		iv_.assign(kBufferSize, 0);
		std::copy(iv, iv + ivLength, iv_.begin());
		ivLength_ = ivLength;
	}
	return COS_OK;
}

std::shared_ptr<cosapi::crypto::KeyedCipher> CmdCryptParam::sm4Cbc() const
{
	std::lock_guard<std::mutex> lock(cipherLock_);
	// A failed build leaves the cache empty, so the next call tries again; a new IV alone never
	// drops the cache, since the cipher takes only the key.
	if (!sm4Cbc_ && !key_.empty() && keyLength_ == cosapi::crypto::KeyedCipher::kKeyLength)
		sm4Cbc_ = cosapi::crypto::KeyedCipher::sm4Cbc(key_.data());
	return sm4Cbc_;
}

void CmdCryptParam::dropCipher()
{
	std::lock_guard<std::mutex> lock(cipherLock_);
	sm4Cbc_.reset();
}
