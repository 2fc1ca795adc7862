/*
 * Encrypts and decrypts module-frame bodies with SM4-CBC, using the key and IV of a CmdCryptParam
 * record. Both directions go through one helper. It checks that the record has key and IV buffers
 * of exactly 16 bytes, sizes the output one block larger than the input, runs the cipher and trims
 * the output to the count the cipher reports.
 */
#include "COSAPI/CommandChannel/FPModuleCipher.h"

#include "COSAPI/COSCommon.h"
#include "COSAPI/CommandChannel/CmdCryptParam.h"
#include "COSAPI/CommandChannel/FPModuleWire.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoKeyedCipher.h"

using namespace cosapi::fpwire;

namespace {

COSRet run(const CmdCryptParam &key, const unsigned char *in, size_t length,
	   cosapi::crypto::SecretBytes &out, int encrypt)
{
	if (!key.getKey() || !key.getIv())
		return COS_ARGUMENTBAD;
	/* The record's buffers are wider than SM4's key and IV: anything but
	 * exactly their length would run the cipher on bytes nobody set. */
	if (key.getKeyLength() != FPModuleCipher::kKeyLength || key.getIvLength() != kCipherIvLength)
		return COS_DATA_LEN_ERROR;
	const std::shared_ptr<cosapi::crypto::KeyedCipher> cipher = key.sm4Cbc();
	if (!cipher)
		return COS_CRYPTO_FAIL;
	// The extra block holds the PKCS#7 padding that encryption adds; 16 plain bytes, for example,
	// become 32.
	out.resize(length + kCipherBlock);
	size_t produced = 0;
	CommUtilRet ret = encrypt ? cipher->encrypt(key.getIv(), in, length, out.data(), &produced)
				  : cipher->decrypt(key.getIv(), in, length, out.data(), &produced);
	if (ret != COMMUTIL_OK) {
		// On any failure out is left empty, so no partial output reaches the caller.
		out.clear();
		return COSCommon_CommUtilRetConvert(ret);
	}
	// A reported count larger than the buffer is treated as a cipher failure rather than trusted.
	if (produced > out.size()) {
		out.clear();
		return COS_CRYPTO_FAIL;
	}
	out.resize(produced);
	return COS_OK;
}

} /* namespace */

size_t FPModuleCipher::encryptedLength(size_t plainLength)
{
	// 15 bytes give (0 + 1) * 16 = 16, and 16 bytes give (1 + 1) * 16 = 32.
	return (plainLength / kCipherBlock + 1) * kCipherBlock;
}

COSRet FPModuleCipher::encrypt(const CmdCryptParam &key, const unsigned char *plain,
			       size_t length, cosapi::crypto::SecretBytes &out)
{
	return run(key, plain, length, out, 1);
}

COSRet FPModuleCipher::decrypt(const CmdCryptParam &key, const unsigned char *cipher,
			       size_t length, cosapi::crypto::SecretBytes &out)
{
	return run(key, cipher, length, out, 0);
}
