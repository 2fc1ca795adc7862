#include "COSAPI/DeviceAPI/DevAPI_HIDMOCFPModule.h"
#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"

#include <cstdarg>
#include <cstring>

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/FPModuleCipher.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDKey.h"
#include "COSAPI/DeviceAPI/FPModuleDevCmd.h"
#include "COSAPI/DeviceAPI/FPModuleDevReply.h"
#include "COSAPI/DeviceAPI/FPModuleDevSettings.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretBuffer.h"

using namespace cosapi::fpdev;

namespace {

constexpr uint32_t kModuleInfoFlags = COSAPI_DEVINFO_SERIALNUMBER | COSAPI_DEVINFO_FEATUREWORD |
				      COSAPI_DEVINFO_RECORDCAPACITY |
				      COSAPI_DEVINFO_FIRSTRECORDINDEX;
constexpr uint32_t kModuleValueFlags = COSAPI_DEVINFO_MODULEVALUE | COSAPI_DEVINFO_MODULEVALUE2;

DevHandle *device(void *handle)
{
	return static_cast<DevHandle *>(handle);
}

const _cosDeviceContext *cosContext(const void *context)
{
	return static_cast<const _cosDeviceContext *>(context);
}

} /* namespace */

DevAPI_HIDMOCFPModule::DevAPI_HIDMOCFPModule(BaseAPIEx_HIDKey *transport,
					     _COSAPI_COSTYPE costype)
	: DevAPI_HIDMOCFPModulePure(transport),
	  parser_(std::make_unique<RecvParser_SModule>()),
	  feature_(std::make_unique<COSFeature_FPModule>()),
	  costype_(costype)
{
}

DevAPI_HIDMOCFPModule::~DevAPI_HIDMOCFPModule() = default;

COSRet DevAPI_HIDMOCFPModule::runCommand(void *handle, void *context, unsigned char command,
					 const unsigned char *data, size_t length,
					 Channel channel, CmdSet_SModule &reply, bool readyReply)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	CmdSet_SModule request;
	COSRet ret = request.compose(command, data, length);
	if (ret != COS_OK)
		return ret;
	if (readyReply)
		reply.resetInData();
	ProtocalParam_HIDKey param;
	fillProtocolRecord(param);
	const CmdCryptParam *key =
		channel == Channel::Active ? transport_->getActiveCryptParam() : nullptr;
	ret = transport_->sendCommand(device(handle), cosContext(context), key, nullptr, &param,
				      &request, &reply);
	if (ret != COS_OK)
		return ret;
	return parser_->receiveData2COSRet(reply.getStatus());
}

COSRet DevAPI_HIDMOCFPModule::runCommand(void *handle, void *context, unsigned char command,
					 const unsigned char *data, size_t length,
					 Channel channel)
{
	CmdSet_SModule reply;
	return runCommand(handle, context, command, data, length, channel, reply);
}

COSRet DevAPI_HIDMOCFPModule::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = kSupportedDevInfo;
	return COS_OK;
}

COSRet DevAPI_HIDMOCFPModule::getDeviceInfo(void *handle, void *context, uint32_t flags,
					    _COSAPI_DevInfo *info)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	if (!info)
		return COS_ARGUMENTBAD;
	if (flags & ~kSupportedDevInfo)
		return COS_NOT_SUPPORTED;

	COSRet ret = COS_OK;
	if (flags & kModuleInfoFlags) {
		CmdSet_SModule reply;
		ret = runCommand(handle, context, kCmdGetDeviceInfo, nullptr, 0, Channel::Active,
				 reply);
		if (ret != COS_OK || (ret = FPModuleDevReply::moduleInfo(reply, flags, *info)) != COS_OK)
			return ret;
	}
	if (flags & kModuleValueFlags) {
		CmdSet_SModule reply;
		ret = runCommand(handle, context, kCmdGetModuleValue, nullptr, 0, Channel::Active,
				 reply);
		if (ret != COS_OK || (ret = FPModuleDevReply::moduleValue(reply, *info)) != COS_OK)
			return ret;
	}
	if (flags & COSAPI_DEVINFO_PRODUCTID) {
		/* A module without the product-id command is known by its customer id. */
		const COSFeature_FPModule *feature = transport_->getModuleFeature();
		if (!feature || !feature->supportDeviceProductId) {
			info->productId = feature ? feature->customerId : COSFeature_FPModule::kNoCustomer;
		} else {
			CmdSet_SModule reply;
			ret = runCommand(handle, context, kCmdGetProductId, nullptr, 0,
					 Channel::Active, reply);
			if (ret != COS_OK ||
			    (ret = FPModuleDevReply::productId(reply, *info)) != COS_OK)
				return ret;
		}
	}
	if (flags & COSAPI_DEVINFO_FIRMWAREVERSION) {
		CmdSet_SModule reply;
		ret = runCommand(handle, context, kCmdGetFirmwareVersion, nullptr, 0,
				 Channel::Active, reply);
		if (ret != COS_OK ||
		    (ret = FPModuleDevReply::firmwareVersion(reply, *info)) != COS_OK)
			return ret;
	}
	return COS_OK;
}

COSRet DevAPI_HIDMOCFPModule::formatDevice(void *handle, void *context, unsigned char,
					   const unsigned char *, size_t)
{
	return runCommand(handle, context, kCmdFormat, nullptr, 0, Channel::Active);
}

COSRet DevAPI_HIDMOCFPModule::signWithSM2(void *handle, void *context, const unsigned char *data,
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
	COSRet ret = runCommand(handle, context, kCmdSignSM2, data, length, Channel::Active, reply);
	if (ret != COS_OK)
		return ret;
	return FPModuleDevReply::copyOut(reply.getResponseData(), reply.getResponseLength(),
					 signature, signatureLength);
}

COSRet DevAPI_HIDMOCFPModule::initdevice(void *handle, void *context, const unsigned char *path,
					 size_t length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	COSRet ret = transport_->initCommunicateMutex(path, length);
	if (ret != COS_OK)
		return ret;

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
	transport_->setModuleFeature(feature_.get());

	/* The module needs a moment after the information read. */
	CommUtil_Sleep(kChannelStartDelayMs);

	CmdSet_SModule reply;
	ret = runCommand(handle, context, kCmdStartChannel, nullptr, 0, Channel::Plain, reply);
	if (ret != COS_OK)
		return ret;
	return transport_->getChannelCryptParam().setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC,
							     nullptr, 0, reply.getResponseData(),
							     reply.getResponseLength());
}

COSRet DevAPI_HIDMOCFPModule::uninitdevice(void *handle, void *context)
{
	return DevAPI::uninitdevice(handle, context);
}

COSRet DevAPI_HIDMOCFPModule::clearCOS(void *handle, void *context, ...)
{
	return clearUserCOS(handle, context);
}

COSRet DevAPI_HIDMOCFPModule::clearUserCOS(void *handle, void *context)
{
	const FPModuleDevSettings settings = FPModuleDevSettings::current();
	CmdSet_SModule reply;
	return runCommand(handle, context, kCmdClearUserCOS, settings.eraseAuthorization.data(),
			  settings.eraseAuthorization.size(), Channel::Active, reply, false);
}

COSRet DevAPI_HIDMOCFPModule::toLoader(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	const int mode = cosapi::fpdev::readToLoaderMode(args);
	va_end(args);
	if (mode != kToLoaderV1)
		return COS_ARGUMENTBAD;
	return fpModuleToLoader(handle, context);
}

COSRet DevAPI_HIDMOCFPModule::fpModuleToLoader(void *handle, void *context)
{
	const FPModuleDevSettings settings = FPModuleDevSettings::current();
	CmdSet_SModule reply;
	return runCommand(handle, context, kCmdToLoader, settings.loaderArgumentV1.data(),
			  kLoaderArgumentLength, Channel::Plain, reply);
}

COSRet DevAPI_HIDMOCFPModule::setCommCryptKey(void *handle, void *context,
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
	const COSFeature_FPModule *feature = transport_->getModuleFeature();
	if (!feature || !feature->supportCommCrypt)
		return COS_OK;

	std::unique_ptr<cosapi::crypto::SecretBuffer> wrapped;
	size_t wrappedLength = 0;
	COSRet ret = FPModuleDevReply::wrapChannelKey(key, length, wrapped, wrappedLength);
	if (ret != COS_OK)
		return ret;

	CmdSet_SModule reply;
	ret = runCommand(handle, context, kCmdSetCommCryptKey, wrapped->data(), wrappedLength,
			 Channel::Plain, reply, false);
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

COSRet DevAPI_HIDMOCFPModule::importCommCryptKey(void *handle, void *context,
						 const unsigned char *data, size_t length)
{
	return runCommand(handle, context, kCmdImportCommCryptKey, data, length, Channel::Plain);
}
