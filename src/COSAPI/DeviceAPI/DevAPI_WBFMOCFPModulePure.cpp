/*
 * Implements the key-less operations of a match-on-chip fingerprint module. Most operations build
 * FPModuleDevSteps over link_ and parser_ and let it send the module command. Others compose a
 * CmdSet_SModule and call transport_ directly: the boot-loader switch and autosuspend.
 * deviceContext gives each call a private copy of the caller's context with the device time-out.
 * FPModuleDevSettings::current() is read anew for each erase or loader switch. That call supplies
 * the authorisation and loader arguments.
 */
#include "COSAPI/DeviceAPI/DevAPI_WBFMOCFPModulePure.h"
#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"

#include <cstdarg>
#include <cstring>

#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "COSAPI/CommandChannel/RecvParser_SModule.h"
#include "COSAPI/DeviceAPI/FPModuleDevCmd.h"
#include "COSAPI/DeviceAPI/FPModuleDevReply.h"
#include "COSAPI/DeviceAPI/FPModuleDevSettings.h"
#include "COSAPI/DeviceIo/USBWBF.h"

using namespace cosapi::fpdev;

namespace {

DevHandle *device(void *handle)
{
	return static_cast<DevHandle *>(handle);
}

const _cosDeviceContext *cosContext(const void *context)
{
	return static_cast<const _cosDeviceContext *>(context);
}

} /* namespace */

// Defaults to reading the module's reply on the loader switch.
DevAPI_WBFMOCFPModulePure::DevAPI_WBFMOCFPModulePure(BaseAPIEx_WBFKey *transport)
	: DevAPI_WBFMOCFPModulePure(transport, 1)
{
}

// link_ wraps the same transport pointer, while the parser and feature decoder are created here
// and owned.
DevAPI_WBFMOCFPModulePure::DevAPI_WBFMOCFPModulePure(BaseAPIEx_WBFKey *transport,
						     unsigned char expectReply)
	: transport_(transport),
	  link_(transport),
	  parser_(std::make_unique<RecvParser_SModule>()),
	  feature_(std::make_unique<COSFeature_FPModule>()),
	  expectReply_(expectReply)
{
}

/* The transport may already be gone (the connection destroys it first):
 * nothing here may touch it. */
DevAPI_WBFMOCFPModulePure::~DevAPI_WBFMOCFPModulePure() = default;

// The caller's context is copied, not changed; the copy always has its time-out switched on and
// set to kDeviceTimeoutMs.
_cosDeviceContext DevAPI_WBFMOCFPModulePure::deviceContext(const void *context)
{
	_cosDeviceContext local;
	BaseAPIEx::init_cosctx(cosContext(context), &local);
	local.hasTimeout = 1;
	local.timeout = kDeviceTimeoutMs;
	return local;
}

COSRet DevAPI_WBFMOCFPModulePure::copyOut(const unsigned char *data, size_t length,
					  unsigned char *output, size_t *outputLength)
{
	return FPModuleDevReply::copyOut(data, length, output, outputLength);
}

// Reports the class constant kSupportedDevInfo.
COSRet DevAPI_WBFMOCFPModulePure::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = kSupportedDevInfo;
	return COS_OK;
}

// The plan points at this object's feature decoder, so it is valid only while this object lives.
FPModuleDevSteps::InfoPlan DevAPI_WBFMOCFPModulePure::infoPlan(uint32_t mask) const
{
	FPModuleDevSteps::InfoPlan plan;
	plan.mask = mask;
	plan.feature = feature_.get();
	return plan;
}

COSRet DevAPI_WBFMOCFPModulePure::getDeviceInfo(void *handle, void *context, uint32_t flags,
						_COSAPI_DevInfo *info)
{
	const _cosDeviceContext local = deviceContext(context);
	uint32_t mask = 0;
	// getSupportedDevInfo is virtual, so a subclass that reports a different mask changes what is
	// read here too.
	COSRet ret = getSupportedDevInfo(&mask);
	if (ret != COS_OK)
		return ret;
	return steps().readDeviceInfo(handle, &local, flags, info, infoPlan(mask));
}

COSRet DevAPI_WBFMOCFPModulePure::clearCOS(void *handle, void *context, ...)
{
	return clearUserCOS(handle, context);
}

COSRet DevAPI_WBFMOCFPModulePure::clearUserCOS(void *handle, void *context)
{
	// Checked here although the erase itself goes through link_.
	if (!transport_)
		return COS_BASEAPI_INVALID;
	const FPModuleDevSettings settings = FPModuleDevSettings::current();
	return steps().clearUserCOS(handle, cosContext(context), settings.eraseAuthorization.data());
}

COSRet DevAPI_WBFMOCFPModulePure::toLoader(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	// Consumes the variadic arguments; only the two loader selectors send anything, and any other
	// value returns ARGUMENTBAD untouched.
	const int mode = cosapi::fpdev::readToLoaderMode(args);
	va_end(args);
	if (mode == kToLoaderV1)
		return fpModuleToLoader(handle, context);
	if (mode == kToLoaderV2)
		return fpModuleToLoader_v2(handle, context);
	return COS_ARGUMENTBAD;
}

COSRet DevAPI_WBFMOCFPModulePure::fpModuleToLoader(void *handle, void *context)
{
	const FPModuleDevSettings settings = FPModuleDevSettings::current();
	return switchToLoader(handle, context, settings.loaderArgumentV1.data());
}

COSRet DevAPI_WBFMOCFPModulePure::fpModuleToLoader_v2(void *handle, void *context)
{
	const FPModuleDevSettings settings = FPModuleDevSettings::current();
	return switchToLoader(handle, context, settings.loaderArgumentV2.data());
}

COSRet DevAPI_WBFMOCFPModulePure::switchToLoader(void *handle, void *context,
						 const unsigned char *argument)
{
	// The parser is required even when expectReply_ is 0 and no status is read.
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	if (!transport_)
		return COS_BASEAPI_INVALID;
	CmdSet_SModule request;
	// The argument is taken as exactly kLoaderArgumentLength bytes.
	COSRet ret = request.compose(kCmdToLoader, argument, kLoaderArgumentLength);
	if (ret != COS_OK)
		return ret;
	ProtocalParam_WBFKey param;
	// Without a reply the write's own result is dropped and OK is returned.
	if (!expectReply_) {
		(void)transport_->sendOutput(device(handle), cosContext(context), nullptr, nullptr,
					     &param, &request);
		return COS_OK;
	}
	CmdSet_SModule reply;
	// Cleared so the status reads 0 when no answer arrives; the reset's result is not checked.
	reply.resetInData();
	ret = transport_->sendCommand(device(handle), cosContext(context), nullptr, nullptr, &param,
				      &request, &reply);
	/* A module that resets before it answers has switched: its status
	 * stays 0. */
	if (ret != COS_OK && ret != COS_COMMUNICATE_FAIL)
		return ret;
	// On both the answered and the communicate-fail path the mapped status decides the result.
	return parser_->receiveData2COSRet(reply.getStatus());
}

COSRet DevAPI_WBFMOCFPModulePure::sendCommand(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	// The arguments are copied out and the list is ended before the typed overload runs.
	const cosapi::fpdev::CommandArgs a = cosapi::fpdev::readCommandArgs(args);
	va_end(args);
	return sendCommand(handle, context, a.data, a.length, a.output, a.outputLength);
}

COSRet DevAPI_WBFMOCFPModulePure::sendCommandEx(void *handle, void *context,
						_COSAPI_CMDSET_TYPE type, ...)
{
	va_list args;
	va_start(args, type);
	const cosapi::fpdev::CommandArgs a = cosapi::fpdev::readCommandArgs(args);
	va_end(args);
	return sendCommandEx(handle, context, type, a.data, a.length, a.output, a.outputLength);
}

COSRet DevAPI_WBFMOCFPModulePure::sendCommand(void *handle, void *context,
					      const unsigned char *data, size_t length,
					      unsigned char *output, size_t *outputLength)
{
	// Goes through link_, not transport_, so there is no transport check here.
	return FPModuleDevSteps::passFrame(link_, handle, cosContext(context), data, length, output,
					   outputLength);
}

COSRet DevAPI_WBFMOCFPModulePure::sendCommandEx(void *handle, void *context,
						_COSAPI_CMDSET_TYPE type, const unsigned char *data,
						size_t length, unsigned char *output,
						size_t *outputLength)
{
	return FPModuleDevSteps::passThrough(link_, handle, cosContext(context), type, data, length,
					     output, outputLength);
}

COSRet DevAPI_WBFMOCFPModulePure::setUSBSelectiveSuspend(void *handle, void *context,
							 uint64_t idleMs)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	_cosDeviceContext local;
	BaseAPIEx::init_cosctx(cosContext(context), &local);
	/* The transport reads the idle time through the pointer during the call. */
	uint64_t idle = idleMs;
	// The option is set only on the private copy, so the caller's context keeps its own.
	local.option = USBWBF_OPTION_AUTOSUSPEND;
	local.value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&idle));
	CmdSet_SModule request;
	COSRet ret = request.compose(kCmdSelectiveSuspend, nullptr, 0);
	if (ret != COS_OK)
		return ret;
	ProtocalParam_WBFKey param;
	// Written without reading a reply.
	return transport_->sendOutput(device(handle), &local, nullptr, nullptr, &param, &request);
}

COSRet DevAPI_WBFMOCFPModulePure::controlLED(void *handle, void *context, uint32_t, uint32_t state)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	// Only the two known states send a command; any other value returns OK with nothing sent.
	if (state == kLedOn)
		return steps().run(handle, cosContext(context), kCmdLedOn, nullptr, 0, Channel::Active);
	if (state == kLedOff)
		return steps().run(handle, cosContext(context), kCmdLedOff, nullptr, 0,
				   Channel::Active);
	return COS_OK;
}
