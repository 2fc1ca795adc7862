/*
 * Implements the match-on-chip module's commands by filling small plans and handing them to
 * FPModuleDevSteps, which is built anew for each call from link_ and the owned SModule parser. The
 * boot-loader switch and key import go on Channel::Plain, and formatting goes on Channel::Active.
 * Selectors and settings are checked or read here before the steps run. The channel state itself
 * stays in the adapter the link wraps.
 */
#include "COSAPI/DeviceAPI/DevAPI_HIDMOCFPModule.h"
#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"

#include <cstdarg>

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/DeviceAPI/FPModuleDevCmd.h"
#include "COSAPI/DeviceAPI/FPModuleDevSettings.h"

using namespace cosapi::fpdev;
using Channel = FPModuleDevSteps::Channel;

namespace {

// Casts the opaque context from the DevAPI interface to the device-context type the steps take; it
// makes no copy and no check.
const _cosDeviceContext *cosContext(const void *context)
{
	return static_cast<const _cosDeviceContext *>(context);
}

} /* namespace */

// The base sets transport_ and link_; the parser and feature decoder are owned here and live as
// long as this object.
DevAPI_HIDMOCFPModule::DevAPI_HIDMOCFPModule(BaseAPIEx_HIDKey *transport,
					     _COSAPI_COSTYPE costype)
	: DevAPI_HIDMOCFPModulePure(transport),
	  parser_(std::make_unique<RecvParser_SModule>()),
	  feature_(std::make_unique<COSFeature_FPModule>()),
	  costype_(costype)
{
}

DevAPI_HIDMOCFPModule::~DevAPI_HIDMOCFPModule() = default;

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
	FPModuleDevSteps::InfoPlan plan;
	// kSupportedDevInfo limits what the steps may fill, and the feature decoder comes from the
	// adapter link rather than from feature_.
	plan.mask = kSupportedDevInfo;
	plan.feature = link_.feature();
	return steps().readDeviceInfo(handle, cosContext(context), flags, info, plan);
}

COSRet DevAPI_HIDMOCFPModule::formatDevice(void *handle, void *context, unsigned char,
					   const unsigned char *, size_t)
{
	// Mode and data are dropped: the format command goes out with an empty body on the channel
	// currently active.
	return steps().run(handle, cosContext(context), kCmdFormat, nullptr, 0, Channel::Active);
}

COSRet DevAPI_HIDMOCFPModule::signWithSM2(void *handle, void *context, const unsigned char *data,
					  size_t length, unsigned char *signature,
					  size_t *signatureLength)
{
	// The signature buffer and its in/out length go to the steps unchanged.
	return steps().sign(handle, cosContext(context), data, length, signature, signatureLength);
}

COSRet DevAPI_HIDMOCFPModule::initdevice(void *handle, void *context, const unsigned char *path,
					 size_t length)
{
	FPModuleDevSteps::StartPlan plan;
	// The COS type given at construction and the owned feature decoder are passed to the start-up
	// steps along with this object itself.
	plan.costype = costype_;
	plan.feature = feature_.get();
	/* The module needs a moment after the information read. */
	plan.pauseMs = kChannelStartDelayMs;
	return steps().startDevice(*this, handle, context, path, length, plan);
}

COSRet DevAPI_HIDMOCFPModule::uninitdevice(void *handle, void *context)
{
	// No module command is sent on teardown; the base class's uninitdevice does all of it.
	return DevAPI::uninitdevice(handle, context);
}

COSRet DevAPI_HIDMOCFPModule::clearCOS(void *handle, void *context, ...)
{
	return clearUserCOS(handle, context);
}

COSRet DevAPI_HIDMOCFPModule::clearUserCOS(void *handle, void *context)
{
	// Settings are read again on each call, so the erase uses the current erase authorization
	// bytes.
	const FPModuleDevSettings settings = FPModuleDevSettings::current();
	return steps().clearUserCOS(handle, cosContext(context), settings.eraseAuthorization.data());
}

COSRet DevAPI_HIDMOCFPModule::toLoader(void *handle, void *context, ...)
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

COSRet DevAPI_HIDMOCFPModule::fpModuleToLoader(void *handle, void *context)
{
	const FPModuleDevSettings settings = FPModuleDevSettings::current();
	// The switch goes on the plain channel, with kLoaderArgumentLength bytes of the current
	// loaderArgumentV1 as its body.
	return steps().run(handle, cosContext(context), kCmdToLoader,
			   settings.loaderArgumentV1.data(), kLoaderArgumentLength, Channel::Plain);
}

COSRet DevAPI_HIDMOCFPModule::setCommCryptKey(void *handle, void *context,
					      const unsigned char *key, size_t length)
{
	// true: unlike the Halbo module, the key is offered only when the module's feature word says
	// it takes wrapped keys.
	return steps().setChannelKey(handle, cosContext(context), key, length, true);
}

COSRet DevAPI_HIDMOCFPModule::importCommCryptKey(void *handle, void *context,
						 const unsigned char *data, size_t length)
{
	// The bytes travel on the plain channel and the channel state is left untouched.
	return steps().run(handle, cosContext(context), kCmdImportCommCryptKey, data, length,
			   Channel::Plain);
}
