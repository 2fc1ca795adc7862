/*
 * Connects the secure sensor-only module in steps that must run in this order. It starts the
 * channel, installs a random channel key, has the module sign a random challenge, and verifies
 * that signature on the host. The first failing step ends initdevice with its own error.
 */
#include "COSAPI/DeviceAPI/DevAPI_WBFMOSFPModule.h"

#include <openssl/rand.h>

#include "COSAPI/COSCommon.h"
#include "COSAPI/DeviceAPI/FPModuleDevSettings.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretBuffer.h"

DevAPI_WBFMOSFPModule::DevAPI_WBFMOSFPModule(BaseAPIEx_WBFKey *transport, _COSAPI_COSTYPE costype)
	: DevAPI_WBFMOSFPModulePure(transport, costype)
{
}

DevAPI_WBFMOSFPModule::~DevAPI_WBFMOSFPModule() = default;

COSRet DevAPI_WBFMOSFPModule::initdevice(void *handle, void *context, const unsigned char *path,
					 size_t length)
{
	COSRet ret = startChannel(handle, context, path, length);
	if (ret != COS_OK)
		return ret;

	/* Key and challenge must not be guessable: a module that could
	 * predict the challenge could replay a recorded answer. */
	cosapi::crypto::SecretBuffer key(kChannelKeyLength);
	if (!key.ok())
		return COS_HOST_MEMORY;
	// RAND_bytes signals success only with 1, and the int cast is exact because the key is 16
	// bytes.
	if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
		return COS_CRYPTO_FAIL;
	// This virtual call resolves, through DevAPI_WBFMOSFPModulePure, to the DevAPI_WBFMOCFPModule
	// key setter.
	ret = setCommCryptKey(handle, context, key.data(), key.size());
	if (ret != COS_OK)
		return ret;

	unsigned char challenge[kChallengeLength];
	if (RAND_bytes(challenge, sizeof(challenge)) != 1)
		return COS_CRYPTO_FAIL;
	unsigned char signature[kSignatureLength];
	// On input this is the buffer's 64 bytes; on output it is the length the module wrote, and
	// that length is what gets verified.
	size_t signatureLength = sizeof(signature);
	ret = signWithSM2(handle, context, challenge, sizeof(challenge), signature,
			  &signatureLength);
	if (ret != COS_OK)
		return ret;

	const FPModuleDevSettings settings = FPModuleDevSettings::current();
	const CommUtilRet cu = CommUtil_sm2_verify_signature_core(
		settings.moduleAuthPublicKey.data(), settings.moduleAuthPublicKey.size(), challenge,
		sizeof(challenge), signature, signatureLength);
	return cu == COMMUTIL_OK ? COS_OK : COSCommon_CommUtilRetConvert(cu);
}
