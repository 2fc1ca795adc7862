/*
 * Adds the secure-channel operations of a match-on-chip fingerprint module on top of
 * DevAPI_WBFMOCFPModulePure. Each method builds the command steps over the inherited adapter and
 * parser and hands its work to them. The channel's choice of plain or encrypted travel is made per
 * command through Channel. initdevice prepares two contexts and a start plan. setCommCryptKey and
 * importCommCryptKey differ in whether the channel state changes.
 */
#include "COSAPI/DeviceAPI/DevAPI_WBFMOCFPModule.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/FPModuleDevCmd.h"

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
	// Active: the format travels encrypted once the channel is armed, plain before that.
	return steps().run(handle, cosContext(context), kCmdFormat, nullptr, 0, Channel::Active);
}

COSRet DevAPI_WBFMOCFPModule::signWithSM2(void *handle, void *context, const unsigned char *data,
					  size_t length, unsigned char *signature,
					  size_t *signatureLength)
{
	return steps().sign(handle, cosContext(context), data, length, signature, signatureLength);
}

COSRet DevAPI_WBFMOCFPModule::initdevice(void *handle, void *context, const unsigned char *path,
					 size_t length)
{
	/* The channel start runs with the device time-out, the drain read
	 * with a short one. */
	const _cosDeviceContext start = deviceContext(context);
	// The drain context is a copy of the started one, so only its time-out differs.
	_cosDeviceContext drain = start;
	drain.timeout = kDrainTimeoutMs;

	// The plan carries the cos type and this object's feature decoder so startDevice can fill it;
	// both contexts are locals, valid only during this call.
	FPModuleDevSteps::StartPlan plan;
	plan.costype = costype_;
	plan.feature = feature_.get();
	plan.drainContext = &drain;
	plan.startContext = &start;
	return steps().startDevice(*this, handle, context, path, length, plan);
}

COSRet DevAPI_WBFMOCFPModule::uninitdevice(void *handle, void *context)
{
	// Skips the pure class and goes straight to the DevAPI base.
	return DevAPI::uninitdevice(handle, context);
}

COSRet DevAPI_WBFMOCFPModule::setCommCryptKey(void *handle, void *context,
					      const unsigned char *key, size_t length)
{
	return steps().setChannelKey(handle, cosContext(context), key, length, true);
}

COSRet DevAPI_WBFMOCFPModule::importCommCryptKey(void *handle, void *context,
						 const unsigned char *data, size_t length)
{
	// Always plain, whether or not the channel is armed.
	return steps().run(handle, cosContext(context), kCmdImportCommCryptKey, data, length,
			   Channel::Plain);
}
