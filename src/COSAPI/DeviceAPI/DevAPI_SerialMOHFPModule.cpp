#include "COSAPI/DeviceAPI/DevAPI_SerialMOHFPModule.h"

#include "COSAPI/DeviceAPI/SerialFPModuleDevCmd.h"
#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"

using namespace cosapi::fpdev;
using namespace cosapi::fpdev::serial;

DevAPI_SerialMOHFPModule::DevAPI_SerialMOHFPModule(BaseAPIEx_SerialFPModule *transport,
						   _COSAPI_COSTYPE costype)
	: DevAPI_SerialMOHFPModulePure(transport),
	  parser_(std::make_unique<RecvParser_SModule>()),
	  feature_(std::make_unique<COSFeature_FPModule>()),
	  costype_(costype)
{
	ops_.setParser(parser_.get());
	ops_.setFeature(feature_.get());
	ops_.setModuleValues(kMohModuleValueA, kMohModuleValueB);
}

/* The transport may already be gone: nothing here touches it. */
DevAPI_SerialMOHFPModule::~DevAPI_SerialMOHFPModule() = default;

COSRet DevAPI_SerialMOHFPModule::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = kSupportedDevInfo;
	return COS_OK;
}

COSRet DevAPI_SerialMOHFPModule::getDeviceInfo(void *handle, void *context, uint32_t flags,
					       _COSAPI_DevInfo *info)
{
	uint32_t mask = 0;
	COSRet ret = getSupportedDevInfo(&mask);
	if (ret != COS_OK)
		return ret;
	return ops_.getDeviceInfo(handle, context, flags, info, mask);
}

COSRet DevAPI_SerialMOHFPModule::signWithSM2(void *handle, void *context,
					     const unsigned char *data, size_t length,
					     unsigned char *signature, size_t *signatureLength)
{
	return ops_.signWithSM2(handle, context, data, length, signature, signatureLength);
}

COSRet DevAPI_SerialMOHFPModule::initdevice(void *handle, void *context,
					    const unsigned char *path, size_t length)
{
	return ops_.initdevice(handle, context, path, length, costype_);
}

COSRet DevAPI_SerialMOHFPModule::uninitdevice(void *handle, void *context)
{
	return DevAPI::uninitdevice(handle, context);
}

COSRet DevAPI_SerialMOHFPModule::toLoader(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	const int mode = readToLoaderMode(args);
	va_end(args);
	return ops_.toLoader(handle, context, mode);
}

COSRet DevAPI_SerialMOHFPModule::fpModuleToLoader(void *handle, void *context)
{
	return ops_.fpModuleToLoader(handle, context);
}

COSRet DevAPI_SerialMOHFPModule::clearCOS(void *handle, void *context, ...)
{
	return clearUserCOS(handle, context);
}

COSRet DevAPI_SerialMOHFPModule::clearUserCOS(void *handle, void *context)
{
	return ops_.clearUserCOS(handle, context);
}

COSRet DevAPI_SerialMOHFPModule::writeSN(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	const DataArgs a = readDataArgs(args);
	va_end(args);
	return writeSN(handle, context, a.data, a.length);
}

COSRet DevAPI_SerialMOHFPModule::writeSN(void *handle, void *context, const unsigned char *data,
					 size_t length)
{
	return ops_.writeSN(handle, context, data, length);
}

COSRet DevAPI_SerialMOHFPModule::switchSerialParameter(void *handle, void *context,
						       uint32_t baudRate, unsigned char,
						       unsigned char, unsigned char, unsigned char)
{
	return ops_.switchSerialParameter(handle, context, baudRate);
}

COSRet DevAPI_SerialMOHFPModule::setCommCryptKey(void *handle, void *context,
						 const unsigned char *key, size_t length)
{
	return ops_.setCommCryptKey(handle, context, key, length);
}

COSRet DevAPI_SerialMOHFPModule::calibrate_communication(void *handle, void *context)
{
	return ops_.calibrate(handle, context);
}
