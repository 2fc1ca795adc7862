/*
 * Implements the match-on-host device API on top of the match-on-chip one, and a per-family
 * Profile copied in at construction steers it. getDeviceInfo builds a plan from the supported mask
 * and then overwrites the record and module values with fixed ones before FPModuleDevSteps reads
 * the device. The key, signing, format, LED and suspend operations call the generic DevAPI
 * versions by name. toLoader reads a mode and sends both loader versions through one plain-channel
 * command.
 */
#include "COSAPI/DeviceAPI/DevAPI_WBFMOHFPModulePure.h"
#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"

#include <cstdarg>

#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/FPModuleDevCmd.h"
#include "COSAPI/DeviceAPI/FPModuleDevSettings.h"

using namespace cosapi::fpdev;

namespace
{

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
	uint32_t mask = 0;
	// The virtual call lets a subclass override decide the mask, and any error it returns goes
	// back before the device is touched.
	COSRet ret = getSupportedDevInfo(&mask);
	if (ret != COS_OK)
		return ret;
	/* The caller's values as they are: no device time-out of our own. */
	_cosDeviceContext local;
	BaseAPIEx::init_cosctx(cosContext(context), &local);

	FPModuleDevSteps::InfoPlan plan = infoPlan(mask);
	// This overwrites what infoPlan chose for the product id. The flag is true for the 96 variant
	// and false for the 160 and base profiles.
	plan.productIdAlways = profile_.alwaysProductId;
	/* The module's own capacity and first index are not what the host's
	 * matcher works with. */
	plan.fixedRecordInfo = true;
	plan.recordCapacity = kRecordCapacity;
	plan.firstRecordIndex = kFirstRecordIndex;
	plan.fixedModuleValues = true;
	// The values come straight from the profile: 16 and 15 here, 12 and 12 on the 96 variant, and
	// the owner's second then first value on G3.
	plan.moduleValueA = profile_.moduleValueA;
	plan.moduleValueB = profile_.moduleValueB;
	return steps().readDeviceInfo(handle, &local, flags, info, plan);
}

COSRet DevAPI_WBFMOHFPModulePure::formatDevice(void *handle, void *context, unsigned char mode,
					       const unsigned char *data, size_t length)
{
	// This qualified call goes past DevAPI_WBFMOCFPModule to the generic version. Subclasses that
	// do format name DevAPI_WBFMOCFPModule explicitly to get it back.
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
	// A version-2 request on a profile without loaderV2 falls through to COS_ARGUMENTBAD, as does
	// any unknown mode. Of the profiles shown, only G3's sets loaderV2.
	if (mode == kToLoaderV2 && profile_.loaderV2)
		return fpModuleToLoader_v2(handle, context);
	return COS_ARGUMENTBAD;
}

COSRet DevAPI_WBFMOHFPModulePure::fpModuleToLoader(void *handle, void *context)
{
	// Settings are read fresh on each switch, and the argument array lives in this local copy
	// until switchToLoader returns.
	const FPModuleDevSettings settings = FPModuleDevSettings::current();
	return switchToLoader(handle, context, settings.loaderArgumentV1.data());
}

COSRet DevAPI_WBFMOHFPModulePure::fpModuleToLoader_v2(void *handle, void *context)
{
	// This is checked again because the method is public and can be called without going through
	// toLoader.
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
	// The switch always uses Channel::Plain, whatever key may have been set, and the exchange's
	// result goes straight back to the caller.
	return steps().run(handle, cosContext(context), kCmdToLoader, argument,
			   kLoaderArgumentLength, Channel::Plain);
}

COSRet DevAPI_WBFMOHFPModulePure::startChannel(void *handle, void *context,
					       const unsigned char *path, size_t length)
{
	FPModuleDevSteps::StartPlan plan;
	// startDevice receives *this along with the plan, which carries this object's costype and the
	// pointer held by feature_.
	plan.costype = costype();
	plan.feature = feature_.get();
	return steps().startDevice(*this, handle, context, path, length, plan);
}
