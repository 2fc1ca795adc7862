/*
 * Runs the e-wallet's enciphered command channel over a HID transport. setCommCryptKey either
 * closes the channel or opens it through openChannel, which reads the device's RSA modulus and its
 * signature, verifies them against the maker modulus, wraps the caller's key under the modulus,
 * installs it and loads the key and returned channel byte into the transport's channel parameters.
 * The transport's active crypt parameter is the shared state: sendCommand enciphers with whatever
 * is active, while set-up APDUs from apdu go plain.
 */
#include "COSAPI/DeviceAPI/DevAPI_HIDEWallet.h"

#include <cstdarg>

#include "COSAPI/COSCommon.h"
#include "COSAPI/CommandChannel/BaseAPIEx_HIDEWallet.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_UKey.h"
#include "COSAPI/CommandChannel/HIDEWalletWire.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDEWallet.h"
#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"
#include "COSAPI/DeviceAPI/EWalletSettings.h"
#include "COSAPI/DeviceAPI/RawExchangeArgs.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretBuffer.h"

using namespace cosapi::ewalletwire;

namespace {

constexpr size_t kShortLe = 256; /* Le 00 */

DevHandle *dev(void *handle)
{
	return static_cast<DevHandle *>(handle);
}

const _cosDeviceContext *ctx(void *context)
{
	return static_cast<const _cosDeviceContext *>(context);
}

} /* namespace */

DevAPI_HIDEWallet::DevAPI_HIDEWallet(BaseAPIEx_HIDEWallet *transport)
	: transport_(transport), parser_(std::make_unique<RecvParser_SKF>())
{
}

DevAPI_HIDEWallet::~DevAPI_HIDEWallet() = default;

COSRet DevAPI_HIDEWallet::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = 0;
	return COS_OK;
}

COSRet DevAPI_HIDEWallet::getDeviceInfo(void *, void *, uint32_t, _COSAPI_DevInfo *)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI_HIDEWallet::initdevice(void *, void *, const unsigned char *path, size_t length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	return transport_->initCommunicateMutex(path, length);
}

COSRet DevAPI_HIDEWallet::uninitdevice(void *handle, void *context)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	// Only a channel marked active needs the close APDU; it goes before the base uninitdevice so
	// the handle is still open for it.
	if (transport_->getActiveCryptParam()) {
		COSRet ret = apdu(handle, context, kInsCloseChannel, nullptr, nullptr);
		if (ret != COS_OK)
			return ret;
	}
	return DevAPI::uninitdevice(handle, context);
}

COSRet DevAPI_HIDEWallet::apdu(void *handle, void *context, uint8_t ins, const Bytes *data,
			       Bytes *out)
{
	CmdSet_UKey request;
	CmdSet_UKey reply;
	COSRet ret = reply.resetInData();
	if (ret != COS_OK)
		return ret;
	/* Every set-up command without data carries Le 00, the close included. */
	ret = data ? request.compose(kClass, ins, 0, 0, data->data(), data->size())
		   : request.compose(kClass, ins, 0, 0, kShortLe);
	if (ret != COS_OK)
		return ret;
	ProtocalParam_HIDEWallet param;
	// Set-up exchanges pass no crypt parameter, so they stay plain even while a channel is active.
	ret = transport_->sendCommand(dev(handle), ctx(context), nullptr, nullptr, &param,
				      &request, &reply);
	if (ret != COS_OK)
		return ret;
	ret = parser_->receiveData2COSRet(reply.getStatusWord());
	if (ret != COS_OK)
		return ret;
	if (out) {
		const unsigned char *d = reply.getResponseData();
		// A reply without data leaves out empty instead of reading from a null pointer.
		out->assign(d, d + (d ? reply.getResponseLength() : 0));
	}
	return COS_OK;
}

COSRet DevAPI_HIDEWallet::setCommCryptKey(void *handle, void *context, const unsigned char *key,
					  size_t length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	// A null key or a zero length both mean close; the key is not looked at in that case.
	if (!key || !length)
		return closeChannel(handle, context);
	/* The key block has one length byte and room for 128 bytes of key. */
	if (length > kMaxChannelKeyLength)
		return COS_DATA_LEN_ERROR;
	return openChannel(handle, context, key, length);
}

COSRet DevAPI_HIDEWallet::closeChannel(void *handle, void *context)
{
	COSRet ret = apdu(handle, context, kInsCloseChannel, nullptr, nullptr);
	if (ret == COS_OK)
		transport_->setActiveCryptParam(nullptr);
	return ret;
}

COSRet DevAPI_HIDEWallet::openChannel(void *handle, void *context, const unsigned char *key,
				      size_t length)
{
	Bytes modulus;
	COSRet ret = apdu(handle, context, kInsReadModulus, nullptr, &modulus);
	if (ret != COS_OK)
		return ret;
	Bytes signature;
	if ((ret = apdu(handle, context, kInsReadSignature, nullptr, &signature)) != COS_OK)
		return ret;
	/* The block to wrap is 256 bytes: a longer key or signature is no
	 * e-wallet's. */
	if (modulus.size() > kMaxKeyReplyLength || signature.size() > kMaxKeyReplyLength)
		return COS_RECEIVE_DATA_INVALID;
	// The modulus must be a whole number of 128-byte units, such as 128 or 256 bytes; an empty
	// reply fails here too.
	if (modulus.empty() || modulus.size() % 128)
		return COS_ARGUMENTBAD;

	const EWalletSettings settings = EWalletSettings::current();
	// The device's modulus is accepted only if the signature it returned verifies under the maker
	// modulus from the current settings.
	CommUtilRet cr = CommUtil_rsa_public_verify(settings.makerModulus.data(),
						    settings.makerModulus.size(), modulus.data(),
						    modulus.size(), signature.data(), signature.size());
	if (cr != COMMUTIL_OK)
		return COSCommon_CommUtilRetConvert(cr);

	CmdCryptParam &channel = transport_->getChannelCryptParam();
	const unsigned char zeroIv[kIvLength] = {};
	// Algorithm, mode and the all-zero IV are set first with no key; the key goes in only after
	// the device accepts the wrapped block.
	if ((ret = channel.setSymmKey(CMDCRYPT_ALG_AES, CMDCRYPT_MODE_CBC, nullptr, 0, zeroIv,
				      sizeof(zeroIv))) != COS_OK)
		return ret;

	cosapi::crypto::SecretBuffer block(kKeyBlockLength);
	if (!block.ok())
		return COS_HOST_MEMORY;
	// Block layout: 0x00, the key length, the key, then filler to the end; a 16-byte key occupies
	// bytes 2 to 17.
	std::fill(block.data(), block.data() + block.size(), kKeyBlockFiller);
	block.data()[0] = 0x00;
	block.data()[1] = static_cast<unsigned char>(length);
	std::copy(key, key + length, block.data() + 2);

	Bytes wrapped(modulus.size());
	size_t wrappedLength = wrapped.size();
	// Exactly modulus.size() bytes of the block are encrypted; the output buffer starts at the
	// modulus size and is cut to the length the encryption reports.
	cr = CommUtil_rsa_public_encrypt(modulus.data(), modulus.size(), block.data(),
					 modulus.size(), wrapped.data(), &wrappedLength);
	if (cr != COMMUTIL_OK)
		return COSCommon_CommUtilRetConvert(cr);
	wrapped.resize(wrappedLength);

	Bytes reply;
	if ((ret = apdu(handle, context, kInsInstallKey, &wrapped, &reply)) != COS_OK)
		return ret;
	// The install reply must carry at least the byte from which the channel byte is derived.
	if (reply.empty())
		return COS_RECEIVE_DATA_INVALID;
	if ((ret = channel.setSymmKey(CMDCRYPT_ALG_AES, CMDCRYPT_MODE_CBC, key, length, nullptr,
				      0)) != COS_OK)
		return ret;
	channel.setChannelByte(static_cast<unsigned char>(reply[0] - kChannelByteOffset));
	// Activation comes last, after the key and channel byte are in place.
	transport_->setActiveCryptParam(&channel);
	return COS_OK;
}

COSRet DevAPI_HIDEWallet::sendCommand(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	const cosapi::fpdev::CommandArgs a = cosapi::fpdev::readCommandArgs(args);
	va_end(args);
	if (!transport_ || !a.data || !a.outputLength)
		return COS_BASEAPI_INVALID;

	CmdSet_BinStream request;
	CmdSet_BinStream reply;
	COSRet ret = reply.resetInData();
	if (ret == COS_OK)
		ret = request.compose(a.data, a.length);
	if (ret != COS_OK)
		return ret;
	ProtocalParam_HIDEWallet param;
	// Unlike apdu, this path sends the caller's bytes as one binary stream under the active crypt
	// parameter and hands the reply back unparsed.
	ret = transport_->sendCommand(dev(handle), ctx(context), transport_->getActiveCryptParam(),
				      nullptr, &param, &request, &reply);
	if (ret != COS_OK)
		return ret;
	return cosapi::rawdev::handOut(reply, a.output, a.outputLength);
}
