/*
 * Runs the module's SM4 and SM2 self-tests as kCmdSelfTest commands and its device check as
 * kCmdCheckDeviceValid, over the owned link through FPModuleDevSteps on the Active channel. Each
 * call runs objectCheck first, because a subclass may attach the link only after construction and
 * steps() dereferences it. checkDeviceValid follows the DeviceCheck fixed at construction: it may
 * override the reply timeout and may skip the module entirely.
 */
#include "COSAPI/DeviceAPI/FPModuleTestAPI.h"

#include "COSAPI/BaseAPIEx.h"
#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/DeviceAPI/FPModuleDevCmd.h"
#include "COSAPI/DeviceAPI/FPModuleDevReply.h"
#include "COSAPI/DeviceAPI/FPModuleDevSteps.h"

using namespace cosapi::fpdev;

namespace {

// Device contexts arrive untyped through the TestAPI interface and are read only as
// _cosDeviceContext.
const _cosDeviceContext *cosContext(const void *context)
{
	return static_cast<const _cosDeviceContext *>(context);
}

} /* namespace */

FPModuleTestAPI::FPModuleTestAPI(std::unique_ptr<FPModuleLink> link, DeviceCheck check)
	: presence_(std::make_unique<RecvParser_SModule>()), link_(std::move(link)), check_(check)
{
}

FPModuleTestAPI::~FPModuleTestAPI() = default;

// Refuses a null link, which is possible until attachLink runs, or a missing presence parser.
COSRet FPModuleTestAPI::objectCheck() const
{
	return FPModuleDevSteps::checkObjects(link_.get(), presence_.get());
}

FPModuleDevSteps FPModuleTestAPI::steps() const
{
	return FPModuleDevSteps(*link_, presence_.get());
}

COSRet FPModuleTestAPI::testSM4(void *handle, void *context, unsigned char mode)
{
	COSRet ret = objectCheck();
	if (ret != COS_OK)
		return ret;
	// A mode of 5 sends kSelfTestSM4Enabled just as 1 does; only zero selects
	// kSelfTestSM4Disabled.
	const unsigned char data = mode ? kSelfTestSM4Enabled : kSelfTestSM4Disabled;
	CmdSet_SModule reply;
	return steps().run(handle, cosContext(context), kCmdSelfTest, &data, 1,
			   FPModuleDevSteps::Channel::Active, reply);
}

COSRet FPModuleTestAPI::testSM2(void *handle, void *context, unsigned char *output,
				size_t *length)
{
	COSRet ret = objectCheck();
	if (ret != COS_OK)
		return ret;
	// The length pointer is required so that a null output can ask for the size.
	if (!length)
		return COS_ARGUMENTBAD;
	const unsigned char data = kSelfTestSM2;
	CmdSet_SModule reply;
	ret = steps().run(handle, cosContext(context), kCmdSelfTest, &data, 1,
			  FPModuleDevSteps::Channel::Active, reply);
	if (ret != COS_OK)
		return ret;
	return FPModuleDevReply::copyOut(reply.getResponseData(), reply.getResponseLength(), output,
					 length);
}

COSRet FPModuleTestAPI::checkDeviceValid(void *handle, void *context)
{
	COSRet ret = objectCheck();
	if (ret != COS_OK)
		return ret;
	_cosDeviceContext local;
	const _cosDeviceContext *use = cosContext(context);
	// A non-zero timeoutMs replaces the caller's timeout in a local copy built by init_cosctx, so
	// the caller's own context is never changed.
	if (check_.timeoutMs) {
		BaseAPIEx::init_cosctx(use, &local);
		local.hasTimeout = 1;
		local.timeout = check_.timeoutMs;
		use = &local;
	}
	// A gated check whose link has no feature record, or a record without supportDeviceCheck,
	// returns COS_OK without sending anything.
	if (check_.gated) {
		const COSFeature_FPModule *feature = link_->feature();
		if (!feature || !feature->supportDeviceCheck)
			return COS_OK;
	}
	/* Only the status counts: the reply set is not readied. */
	CmdSet_SModule reply;
	return steps().run(handle, use, kCmdCheckDeviceValid, nullptr, 0,
			   FPModuleDevSteps::Channel::Active, reply, false);
}
