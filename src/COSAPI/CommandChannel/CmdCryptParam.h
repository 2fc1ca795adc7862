/* The channel key of a command: key and IV with their lengths, and the
 * algorithm and mode they were set for. A null CmdCryptParam* always means
 * the plain channel. The framings do not branch on algorithm or mode: each
 * family has one cipher. */
#ifndef COSAPI_COMMANDCHANNEL_CMDCRYPTPARAM_H
#define COSAPI_COMMANDCHANNEL_CMDCRYPTPARAM_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "COSAPI/COSRet.h"

namespace cosapi {
namespace crypto {
class KeyedCipher;
}
}

enum _CmdCryptAlgID : uint32_t {
	CMDCRYPT_ALG_NONE = 0,
	CMDCRYPT_ALG_AES = 2,
	CMDCRYPT_ALG_SM4 = 3,
};

enum _CmdCryptMode : uint32_t {
	CMDCRYPT_MODE_NONE = 0,
	CMDCRYPT_MODE_ECB = 1,
	CMDCRYPT_MODE_CBC = 2,
};

class CmdCryptParam
{
public:
	static constexpr size_t kBufferSize = 128;

	CmdCryptParam();
	~CmdCryptParam();

	CmdCryptParam(const CmdCryptParam &) = delete;
	CmdCryptParam &operator=(const CmdCryptParam &) = delete;

	/* Makes the 128-byte key and IV buffers (zeroed) if not made yet. */
	void allocateBuffers();

	/* Stores algorithm and mode; a given key or IV above 128 bytes is
	 * DATA_LEN_ERROR and leaves that part alone; a null or empty one is
	 * left as it was. */
	COSRet setSymmKey(_CmdCryptAlgID algorithm, _CmdCryptMode mode, const unsigned char *key,
			  size_t keyLength, const unsigned char *iv, size_t ivLength);

	/* Null until the buffer is made; once made it holds 128 bytes. */
	const unsigned char *getKey() const { return key_.empty() ? nullptr : key_.data(); }
	size_t getKeyLength() const { return keyLength_; }
	const unsigned char *getIv() const { return iv_.empty() ? nullptr : iv_.data(); }
	size_t getIvLength() const { return ivLength_; }
	_CmdCryptAlgID getAlgorithm() const { return algorithm_; }
	_CmdCryptMode getMode() const { return mode_; }

	/* The key made ready for SM4-CBC, made on first use and dropped when
	 * the key changes; the caller's reference keeps it alive through its
	 * call. Null for a key that is not 16 bytes or that the crypto library
	 * refuses. */
	std::shared_ptr<cosapi::crypto::KeyedCipher> sm4Cbc() const;

	/* The HID e-wallet's report channel byte. */
	unsigned char getChannelByte() const { return channelByte_; }
	void setChannelByte(unsigned char channel) { channelByte_ = channel; }

private:
	std::vector<unsigned char> key_;
	size_t keyLength_ = 0;
	std::vector<unsigned char> iv_;
	size_t ivLength_ = 0;
	_CmdCryptAlgID algorithm_ = CMDCRYPT_ALG_NONE;
	_CmdCryptMode mode_ = CMDCRYPT_MODE_NONE;
	unsigned char channelByte_ = 0;
	mutable std::mutex cipherLock_;
	mutable std::shared_ptr<cosapi::crypto::KeyedCipher> sm4Cbc_;

	void dropCipher();
};

#endif
