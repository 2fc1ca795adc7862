/*
 * Adds the module commands and secure channel to the Halbo module, mostly by filling plans for
 * FPModuleDevSteps, which is built per call from link_ and the owned SModule parser. Unlike the
 * HID variant, getDeviceInfo passes this object's own feature_, initdevice sets no start-up pause,
 * and setChannelKey is told not to check the feature word. The loader switch bypasses the steps:
 * it goes straight through link_ and reads no reply.
 */
#include "COSAPI/DeviceAPI/DevAPI_HalboModule.h"
#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"

#include <cstdarg>

#include "COSAPI/CommandChannel/BaseAPIEx_HalboModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/DeviceAPI/FPModuleDevCmd.h"
#include "COSAPI/DeviceAPI/FPModuleDevSettings.h"

using namespace cosapi::fpdev;
using Channel = FPModuleDevSteps::Channel;

namespace {

const _cosDeviceContext *cosContext(const void *context)
{
	return static_cast<const _cosDeviceContext *>(context);
}

} /* namespace */

// link_ wraps the same adapter as the base's transport_; the parser and feature decoder are owned
// here.
DevAPI_HalboModule::DevAPI_HalboModule(BaseAPIEx_HalboModule *transport, _COSAPI_COSTYPE costype)
	: DevAPI_HalboModulePure(transport),
	  link_(transport),
	  parser_(std::make_unique<RecvParser_SModule>()),
	  feature_(std::make_unique<COSFeature_FPModule>()),
	  costype_(costype)
{
}

DevAPI_HalboModule::~DevAPI_HalboModule() = default;

COSRet DevAPI_HalboModule::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = kSupportedDevInfo;
	return COS_OK;
}

COSRet DevAPI_HalboModule::getDeviceInfo(void *handle, void *context, uint32_t flags,
					 _COSAPI_DevInfo *info)
{
	FPModuleDevSteps::InfoPlan plan;
	plan.mask = kSupportedDevInfo;
	// The owned decoder is passed, so the info read uses the feature data this object holds.
	plan.feature = feature_.get();
	return steps().readDeviceInfo(handle, cosContext(context), flags, info, plan);
}

COSRet DevAPI_HalboModule::formatDevice(void *handle, void *context, unsigned char,
					const unsigned char *, size_t)
{
	// Mode and data are dropped: the format command has an empty body and uses the active channel.
	return steps().run(handle, cosContext(context), kCmdFormat, nullptr, 0, Channel::Active);
}

COSRet DevAPI_HalboModule::signWithSM2(void *handle, void *context, const unsigned char *data,
				       size_t length, unsigned char *signature,
				       size_t *signatureLength)
{
	return steps().sign(handle, cosContext(context), data, length, signature, signatureLength);
}

COSRet DevAPI_HalboModule::initdevice(void *handle, void *context, const unsigned char *path,
				      size_t length)
{
	FPModuleDevSteps::StartPlan plan;
	plan.costype = costype_;
	plan.feature = feature_.get();
	// pauseMs keeps whatever value the plan starts with, so no extra delay is requested here.
	return steps().startDevice(*this, handle, context, path, length, plan);
}

COSRet DevAPI_HalboModule::uninitdevice(void *handle, void *context)
{
	// No module command is sent on teardown.
	return DevAPI::uninitdevice(handle, context);
}

COSRet DevAPI_HalboModule::toLoader(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	const int mode = cosapi::fpdev::readToLoaderMode(args);
	va_end(args);
	// Only kToLoaderV1 is accepted; any other selector is refused before anything is sent.
	if (mode != kToLoaderV1)
		return COS_ARGUMENTBAD;
	return fpModuleToLoader(handle, context);
}

COSRet DevAPI_HalboModule::fpModuleToLoader(void *handle, void *context)
{
	// A link without an adapter fails before the settings are read or a request is built.
	if (!link_.present())
		return COS_BASEAPI_INVALID;
	const FPModuleDevSettings settings = FPModuleDevSettings::current();
	CmdSet_SModule request;
	// The request is composed here rather than by the steps, with kLoaderArgumentLength bytes of
	// the current loaderArgumentV1 as its body.
	COSRet ret = request.compose(kCmdToLoader, settings.loaderArgumentV1.data(),
				     kLoaderArgumentLength);
	if (ret != COS_OK)
		return ret;
	/* The module resets as soon as it has the switch: there is no reply to read. */
	return link_.sendOutput(handle, cosContext(context), nullptr, request);
}

/* Every module is offered the key, whatever its feature word says. */
COSRet DevAPI_HalboModule::setCommCryptKey(void *handle, void *context,
					   const unsigned char *key, size_t length)
{
	return steps().setChannelKey(handle, cosContext(context), key, length, false);
}

COSRet DevAPI_HalboModule::importCommCryptKey(void *handle, void *context,
					      const unsigned char *data, size_t length)
{
	// The bytes travel on the plain channel and the channel state is left untouched.
	return steps().run(handle, cosContext(context), kCmdImportCommCryptKey, data, length,
			   Channel::Plain);
}
