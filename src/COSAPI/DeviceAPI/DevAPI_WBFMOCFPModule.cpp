#include "COSAPI/DeviceAPI/DevAPI_WBFMOCFPModule.h"

#include <cstring>
#include <memory>

#include "COSAPI/COSCommon.h"
#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/FPModuleCipher.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "COSAPI/DeviceAPI/FPModuleDevCmd.h"
#include "COSAPI/DeviceAPI/FPModuleDevReply.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretBuffer.h"

using namespace cosapi::fpdev;

namespace {

const _cosDeviceContext *cosContext(const void *context)
{
	return static_cast<const _cosDeviceContext *>(context);
}

} /* namespace */

DevAPI_WBFMOCFPModule::DevAPI_WBFMOCFPModule(BaseAPIEx_WBFKey *transport,
					     _COSAPI_COSTYPE costype)
	: DevAPI_WBFMOCFPModulePure(transport), costype_(costype)
{
}

DevAPI_WBFMOCFPModule::DevAPI_WBFMOCFPModule(BaseAPIEx_WBFKey *transport,
					     _COSAPI_COSTYPE costype, unsigned char expectReply)
	: DevAPI_WBFMOCFPModulePure(transport, expectReply), costype_(costype)
{
}

DevAPI_WBFMOCFPModule::~DevAPI_WBFMOCFPModule() = default;

COSRet DevAPI_WBFMOCFPModule::formatDevice(void *handle, void *context, unsigned char,
					   const unsigned char *, size_t)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	return runCommand(handle, cosContext(context), kCmdFormat, nullptr, 0, Channel::Active);
}

COSRet DevAPI_WBFMOCFPModule::signWithSM2(void *handle, void *context, const unsigned char *data,
					  size_t length, unsigned char *signature,
					  size_t *signatureLength)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	if (!signatureLength)
		return COS_ARGUMENTBAD;
	CmdSet_SModule reply;
	COSRet ret = runCommand(handle, cosContext(context), kCmdSignSM2, data, length,
				Channel::Active, reply);
	if (ret != COS_OK)
		return ret;
	return copyOut(reply.getResponseData(), reply.getResponseLength(), signature,
		       signatureLength);
}

COSRet DevAPI_WBFMOCFPModule::initdevice(void *handle, void *context, const unsigned char *path,
					 size_t length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	_cosDeviceContext local = deviceContext(context);
	COSRet ret = transport_->initCommunicateMutex(path, length);
	if (ret != COS_OK)
		return ret;

	/* A reply the module still holds from before would answer the first
	 * command: read it now and drop it. */
	local.timeout = kDrainTimeoutMs;
	{
		CmdSet_SModule stale;
		stale.resetInData();
		ProtocalParam_WBFKey param;
		(void)transport_->sendInput(static_cast<DevHandle *>(handle), &local, nullptr,
					    nullptr, &param, &stale);
	}
	local = deviceContext(context);

	_COSAPI_DevInfo info;
	std::memset(&info, 0, sizeof(info));
	ret = getDeviceInfo(handle, context,
			    COSAPI_DEVINFO_SERIALNUMBER | COSAPI_DEVINFO_FEATUREWORD, &info);
	if (ret != COS_OK)
		return ret;
	ret = feature_->setFeatures(costype_, reinterpret_cast<const unsigned char *>(&info.featureWord),
				    sizeof(info.featureWord), info.pbSerialNumber + kFeatureInfoOffset,
				    kFeatureInfoLength);
	if (ret != COS_OK)
		return ret;
	transport_->setFeature(feature_.get());

	CmdSet_SModule reply;
	ret = runCommand(handle, &local, kCmdStartChannel, nullptr, 0, Channel::Plain, reply);
	if (ret != COS_OK)
		return ret;
	return transport_->getChannelCryptParam().setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC,
							     nullptr, 0, reply.getResponseData(),
							     reply.getResponseLength());
}

COSRet DevAPI_WBFMOCFPModule::uninitdevice(void *handle, void *context)
{
	return DevAPI::uninitdevice(handle, context);
}

COSRet DevAPI_WBFMOCFPModule::setCommCryptKey(void *handle, void *context,
					      const unsigned char *key, size_t length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	if (!key || !length) {
		transport_->setActiveCryptParam(nullptr);
		return COS_OK;
	}
	/* Refused before the module takes a key the channel cipher cannot use. */
	if (length != FPModuleCipher::kKeyLength)
		return COS_DATA_LEN_ERROR;
	const COSFeature_FPModule *feature = transport_->getFeature();
	if (!feature || !feature->supportCommCrypt)
		return COS_OK;

	std::unique_ptr<cosapi::crypto::SecretBuffer> wrapped;
	size_t wrappedLength = 0;
	COSRet ret = FPModuleDevReply::wrapChannelKey(key, length, wrapped, wrappedLength);
	if (ret != COS_OK)
		return ret;

	CmdSet_SModule reply;
	ret = runCommand(handle, cosContext(context), kCmdSetCommCryptKey, wrapped->data(),
			 wrappedLength, Channel::Plain, reply, false);
	if (ret != COS_OK)
		return ret;
	/* The key goes in before the channel points at it, so a refused store
	 * never leaves the channel armed with the old key. */
	CmdCryptParam &record = transport_->getChannelCryptParam();
	ret = record.setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, key, length, nullptr, 0);
	if (ret != COS_OK)
		return ret;
	transport_->setActiveCryptParam(&record);
	return COS_OK;
}

COSRet DevAPI_WBFMOCFPModule::importCommCryptKey(void *handle, void *context,
						 const unsigned char *data, size_t length)
{
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	return runCommand(handle, cosContext(context), kCmdImportCommCryptKey, data, length,
			  Channel::Plain);
}
