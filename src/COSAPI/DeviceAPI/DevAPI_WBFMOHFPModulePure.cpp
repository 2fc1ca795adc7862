#include "COSAPI/DeviceAPI/DevAPI_WBFMOHFPModulePure.h"
#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"

#include <cstdarg>
#include <cstring>

#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "COSAPI/DeviceAPI/FPModuleDevCmd.h"
#include "COSAPI/DeviceAPI/FPModuleDevSettings.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

using namespace cosapi::fpdev;

namespace
{

constexpr uint32_t kModuleInfoFlags = COSAPI_DEVINFO_SERIALNUMBER | COSAPI_DEVINFO_FEATUREWORD |
				      COSAPI_DEVINFO_RECORDCAPACITY |
				      COSAPI_DEVINFO_FIRSTRECORDINDEX;
constexpr uint32_t kModuleValueFlags = COSAPI_DEVINFO_MODULEVALUE | COSAPI_DEVINFO_MODULEVALUE2;

const _cosDeviceContext *cosContext(const void *context)
{
	return static_cast<const _cosDeviceContext *>(context);
}

} /* namespace */

DevAPI_WBFMOHFPModulePure::DevAPI_WBFMOHFPModulePure(BaseAPIEx_WBFKey *transport)
	: DevAPI_WBFMOHFPModulePure(transport, 0, kProfile)
{
}

DevAPI_WBFMOHFPModulePure::DevAPI_WBFMOHFPModulePure(BaseAPIEx_WBFKey *transport,
						     _COSAPI_COSTYPE costype,
						     const Profile &profile)
	: DevAPI_WBFMOCFPModule(transport, costype, 1), profile_(profile)
{
}

DevAPI_WBFMOHFPModulePure::~DevAPI_WBFMOHFPModulePure() = default;

COSRet DevAPI_WBFMOHFPModulePure::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = profile_.supported;
	return COS_OK;
}

COSRet DevAPI_WBFMOHFPModulePure::getDeviceInfo(void *handle, void *context, uint32_t flags,
						_COSAPI_DevInfo *info)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	if (!info)
		return COS_ARGUMENTBAD;
	uint32_t mask = 0;
	COSRet ret = getSupportedDevInfo(&mask);
	if (ret != COS_OK)
		return ret;
	if (flags & ~mask)
		return COS_NOT_SUPPORTED;

	/* The caller's values as they are: no device time-out of our own. */
	_cosDeviceContext local;
	BaseAPIEx::init_cosctx(cosContext(context), &local);

	if (flags & kModuleInfoFlags) {
		/* The module's own capacity and first index are not what the
		 * host's matcher works with. */
		ret = readModuleInfo(handle, local, flags, *info);
		if (ret != COS_OK)
			return ret;
		if (flags & COSAPI_DEVINFO_RECORDCAPACITY)
			info->recordCapacity = kRecordCapacity;
		if (flags & COSAPI_DEVINFO_FIRSTRECORDINDEX)
			info->firstRecordIndex = kFirstRecordIndex;
	}
	if (flags & kModuleValueFlags) {
		info->moduleValueA = profile_.moduleValueA;
		info->moduleValueB = profile_.moduleValueB;
	}
	if (flags & COSAPI_DEVINFO_PRODUCTID) {
		ret = profile_.alwaysProductId ? readProductIdAlways(handle, local, *info)
					       : readProductId(handle, local, *info);
		if (ret != COS_OK)
			return ret;
	}
	if ((flags & COSAPI_DEVINFO_FIRMWAREVERSION) &&
	    (ret = readFirmwareVersion(handle, local, *info)) != COS_OK)
		return ret;
	if ((flags & COSAPI_DEVINFO_CHIPID) && (ret = readChipId(handle, local, *info)) != COS_OK)
		return ret;
	return COS_OK;
}

COSRet DevAPI_WBFMOHFPModulePure::readProductIdAlways(void *handle,
						      const _cosDeviceContext &context,
						      _COSAPI_DevInfo &info)
{
	CmdSet_SModule reply;
	COSRet ret =
		runCommand(handle, &context, kCmdGetProductId, nullptr, 0, Channel::Active, reply);
	if (ret != COS_OK)
		return ret;
	cosapi::ByteReader r(reply.getResponseData(), reply.getResponseLength());
	uint16_t productId = 0;
	if (r.remaining() < kProductIdMinLength || !r.be16(productId))
		return COS_RECEIVE_DATA_INVALID;
	info.productId = productId;
	return COS_OK;
}

COSRet DevAPI_WBFMOHFPModulePure::formatDevice(void *handle, void *context, unsigned char mode,
					       const unsigned char *data, size_t length)
{
	return DevAPI::formatDevice(handle, context, mode, data, length);
}

COSRet DevAPI_WBFMOHFPModulePure::signWithSM2(void *handle, void *context,
					      const unsigned char *data, size_t length,
					      unsigned char *signature, size_t *signatureLength)
{
	return DevAPI::signWithSM2(handle, context, data, length, signature, signatureLength);
}

COSRet DevAPI_WBFMOHFPModulePure::initdevice(void *handle, void *context, const unsigned char *path,
					     size_t length)
{
	return DevAPI::initdevice(handle, context, path, length);
}

COSRet DevAPI_WBFMOHFPModulePure::setCommCryptKey(void *handle, void *context,
						  const unsigned char *key, size_t length)
{
	return DevAPI::setCommCryptKey(handle, context, key, length);
}

COSRet DevAPI_WBFMOHFPModulePure::importCommCryptKey(void *handle, void *context,
						     const unsigned char *data, size_t length)
{
	return DevAPI::importCommCryptKey(handle, context, data, length);
}

COSRet DevAPI_WBFMOHFPModulePure::setUSBSelectiveSuspend(void *handle, void *context,
							 uint64_t idleMs)
{
	return DevAPI::setUSBSelectiveSuspend(handle, context, idleMs);
}

COSRet DevAPI_WBFMOHFPModulePure::controlLED(void *handle, void *context, uint32_t first,
					     uint32_t state)
{
	return DevAPI::controlLED(handle, context, first, state);
}

COSRet DevAPI_WBFMOHFPModulePure::toLoader(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	const int mode = cosapi::fpdev::readToLoaderMode(args);
	va_end(args);
	if (mode == kToLoaderV1)
		return fpModuleToLoader(handle, context);
	if (mode == kToLoaderV2 && profile_.loaderV2)
		return fpModuleToLoader_v2(handle, context);
	return COS_ARGUMENTBAD;
}

COSRet DevAPI_WBFMOHFPModulePure::fpModuleToLoader(void *handle, void *context)
{
	const FPModuleDevSettings settings = FPModuleDevSettings::current();
	return switchToLoader(handle, context, settings.loaderArgumentV1.data());
}

COSRet DevAPI_WBFMOHFPModulePure::fpModuleToLoader_v2(void *handle, void *context)
{
	if (!profile_.loaderV2)
		return COS_ARGUMENTBAD;
	const FPModuleDevSettings settings = FPModuleDevSettings::current();
	return switchToLoader(handle, context, settings.loaderArgumentV2.data());
}

/* These modules answer the switch before they reset: no answer is a
 * failure, not a switch. */
COSRet DevAPI_WBFMOHFPModulePure::switchToLoader(void *handle, void *context,
						 const unsigned char *argument)
{
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	CmdSet_SModule reply;
	return runCommand(handle, cosContext(context), kCmdToLoader, argument,
			  kLoaderArgumentLength, Channel::Plain, reply);
}

COSRet DevAPI_WBFMOHFPModulePure::startChannel(void *handle, void *context,
					       const unsigned char *path, size_t length)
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
	ret = feature_->setFeatures(costype(),
				    reinterpret_cast<const unsigned char *>(&info.featureWord),
				    sizeof(info.featureWord),
				    info.pbSerialNumber + kFeatureInfoOffset, kFeatureInfoLength);
	if (ret != COS_OK)
		return ret;
	transport_->setFeature(feature_.get());

	CmdSet_SModule reply;
	ret = runCommand(handle, cosContext(context), kCmdStartChannel, nullptr, 0, Channel::Plain,
			 reply);
	if (ret != COS_OK)
		return ret;
	return transport_->getChannelCryptParam().setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC,
							     nullptr, 0, reply.getResponseData(),
							     reply.getResponseLength());
}
