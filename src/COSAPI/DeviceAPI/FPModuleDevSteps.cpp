/*
 * Runs the module commands common to every adapter family over an FPModuleLink. run is the single
 * path for these commands: it checks, composes a CmdSet_SModule, exchanges it on the plain or the
 * armed channel, then maps the status byte. readDeviceInfo, startDevice, setChannelKey, sign and
 * clearUserCOS build on run. The pass-through helpers instead send caller bytes unmapped through
 * exchangeRaw. startDevice must run first: it leaves the IV in the link's channel record, and only
 * later does setChannelKey store the key there and point the active parameters at it.
 */
#include "COSAPI/DeviceAPI/FPModuleDevSteps.h"

#include <cstring>
#include <memory>

#include "COSAPI/API/DevAPI.h"
#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/CommandChannel/CmdCryptParam.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/CommandChannel/RecvParser_SModule.h"
#include "COSAPI/DeviceAPI/FPModuleDevCmd.h"
#include "COSAPI/DeviceAPI/FPModuleDevReply.h"
#include "COSAPI/DeviceAPI/FPModuleLink.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretBuffer.h"

using namespace cosapi::fpdev;

namespace {

// Any of these flags triggers a single 0xA1 exchange, which serves all four fields.
constexpr uint32_t kModuleInfoFlags = COSAPI_DEVINFO_SERIALNUMBER | COSAPI_DEVINFO_FEATUREWORD |
				      COSAPI_DEVINFO_RECORDCAPACITY |
				      COSAPI_DEVINFO_FIRSTRECORDINDEX;
// Either flag leads to one 0xB7 exchange, or to the plan's fixed values.
constexpr uint32_t kModuleValueFlags = COSAPI_DEVINFO_MODULEVALUE | COSAPI_DEVINFO_MODULEVALUE2;
// These are the two fields startDevice needs to decode the feature record.
constexpr uint32_t kIdentityFlags = COSAPI_DEVINFO_SERIALNUMBER | COSAPI_DEVINFO_FEATUREWORD;

/* _COSAPI_CMDSET_TYPE values of the raw pass-through. */
constexpr _COSAPI_CMDSET_TYPE kCmdSetModuleFrame = 1;
constexpr _COSAPI_CMDSET_TYPE kCmdSetByteStream = 2;

} /* namespace */

// The adapter is checked before the parser, so when both are missing the result is
// BASEAPI_INVALID.
COSRet FPModuleDevSteps::checkObjects(const FPModuleLink *link, const RecvParser_SModule *parser)
{
	if (!link || !link->present())
		return COS_BASEAPI_INVALID;
	if (!parser)
		return COS_RECVPARSER_INVALID;
	return COS_OK;
}

// The reply status is never mapped: whatever the module answers goes back to the caller through
// copyOut. data must be non-null even when length is 0.
COSRet FPModuleDevSteps::passRaw(FPModuleLink &link, void *handle,
				 const _cosDeviceContext *context, CmdSetRawBytes &request,
				 CmdSetRawBytes &reply, const unsigned char *data, size_t length,
				 unsigned char *output, size_t *outputLength)
{
	if (!link.present() || !data || !outputLength)
		return COS_BASEAPI_INVALID;
	COSRet ret = request.compose(data, length);
	if (ret != COS_OK)
		return ret;
	// The reply set is made ready to receive before the exchange fills it.
	reply.resetInData();
	ret = link.exchangeRaw(handle, context, request, reply);
	if (ret != COS_OK)
		return ret;
	return FPModuleDevReply::copyOut(reply.getResponseData(), reply.getResponseLength(), output,
					 outputLength);
}

COSRet FPModuleDevSteps::passFrame(FPModuleLink &link, void *handle,
				   const _cosDeviceContext *context, const unsigned char *data,
				   size_t length, unsigned char *output, size_t *outputLength)
{
	CmdSet_SModuleBin request;
	CmdSet_SModuleBin reply;
	// The request and reply sets are fresh for each call, so nothing carries over from a previous
	// pass-through.
	return passRaw(link, handle, context, request, reply, data, length, output, outputLength);
}

COSRet FPModuleDevSteps::passThrough(FPModuleLink &link, void *handle,
				     const _cosDeviceContext *context, _COSAPI_CMDSET_TYPE type,
				     const unsigned char *data, size_t length,
				     unsigned char *output, size_t *outputLength)
{
	// These checks come before the type dispatch, so a bad argument gives BASEAPI_INVALID even for
	// an unknown type.
	if (!link.present() || !data || !outputLength)
		return COS_BASEAPI_INVALID;
	if (type == kCmdSetModuleFrame)
		return passFrame(link, handle, context, data, length, output, outputLength);
	if (type == kCmdSetByteStream) {
		CmdSet_BinStream request;
		CmdSet_BinStream reply;
		return passRaw(link, handle, context, request, reply, data, length, output,
			       outputLength);
	}
	return COS_NOT_SUPPORTED;
}

COSRet FPModuleDevSteps::run(void *handle, const _cosDeviceContext *context, unsigned char command,
			     const unsigned char *data, size_t length, Channel channel,
			     CmdSet_SModule &reply, bool readyReply)
{
	// The order is: objects checked, request composed, reply readied, key chosen, exchange, status
	// mapped. A transport failure is returned as it is and never reaches the status mapping.
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	CmdSet_SModule request;
	ret = request.compose(command, data, length);
	if (ret != COS_OK)
		return ret;
	if (readyReply)
		reply.resetInData();
	// Plain always sends a null key. Active sends whatever the link holds, which is null until
	// setChannelKey arms the channel.
	const CmdCryptParam *key = channel == Channel::Active ? link_.activeCryptParam() : nullptr;
	ret = link_.exchange(handle, context, key, request, reply);
	if (ret != COS_OK)
		return ret;
	return RecvParser_SModule::receiveData2COSRet(reply.getStatus());
}

COSRet FPModuleDevSteps::run(void *handle, const _cosDeviceContext *context, unsigned char command,
			     const unsigned char *data, size_t length, Channel channel)
{
	CmdSet_SModule reply;
	// The reply data is thrown away and only the mapped status is returned.
	return run(handle, context, command, data, length, channel, reply);
}

COSRet FPModuleDevSteps::readDeviceInfo(void *handle, const _cosDeviceContext *context,
					uint32_t flags, _COSAPI_DevInfo *info,
					const InfoPlan &plan)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	if (!info)
		return COS_ARGUMENTBAD;
	// Checked before any exchange. For example, a flag bit outside plan.mask gives NOT_SUPPORTED
	// with nothing sent.
	if (flags & ~plan.mask)
		return COS_NOT_SUPPORTED;

	if (flags & kModuleInfoFlags) {
		CmdSet_SModule reply;
		ret = run(handle, context, kCmdGetDeviceInfo, nullptr, 0, Channel::Active, reply);
		// The assignment inside the condition makes a parse failure return the parser's code,
		// while a failed run returns run's code.
		if (ret != COS_OK || (ret = FPModuleDevReply::moduleInfo(reply, flags, *info)) != COS_OK)
			return ret;
		// For match-on-host families the plan's values overwrite the ones 0xA1 reported, so the
		// module still answers 0xA1 for the serial number and feature word.
		if (plan.fixedRecordInfo && (flags & COSAPI_DEVINFO_RECORDCAPACITY))
			info->recordCapacity = plan.recordCapacity;
		if (plan.fixedRecordInfo && (flags & COSAPI_DEVINFO_FIRSTRECORDINDEX))
			info->firstRecordIndex = plan.firstRecordIndex;
	}
	if (flags & kModuleValueFlags) {
		// No exchange happens here; both fields come from the plan.
		if (plan.fixedModuleValues) {
			info->moduleValueA = plan.moduleValueA;
			info->moduleValueB = plan.moduleValueB;
		} else {
			CmdSet_SModule reply;
			ret = run(handle, context, kCmdGetModuleValue, nullptr, 0, Channel::Active,
				  reply);
			if (ret != COS_OK ||
			    (ret = FPModuleDevReply::moduleValue(reply, *info)) != COS_OK)
				return ret;
		}
	}
	if ((flags & COSAPI_DEVINFO_PRODUCTID) &&
	    (ret = readProductId(handle, context, plan, *info)) != COS_OK)
		return ret;
	if (flags & COSAPI_DEVINFO_FIRMWAREVERSION) {
		CmdSet_SModule reply;
		ret = run(handle, context, kCmdGetFirmwareVersion, nullptr, 0, Channel::Active, reply);
		if (ret != COS_OK ||
		    (ret = FPModuleDevReply::firmwareVersion(reply, *info)) != COS_OK)
			return ret;
	}
	if (flags & COSAPI_DEVINFO_CHIPID) {
		CmdSet_SModule reply;
		ret = run(handle, context, kCmdGetChipId, nullptr, 0, Channel::Active, reply);
		if (ret != COS_OK || (ret = FPModuleDevReply::chipId(reply, *info)) != COS_OK)
			return ret;
	}
	return COS_OK;
}

COSRet FPModuleDevSteps::readProductId(void *handle, const _cosDeviceContext *context,
				       const InfoPlan &plan, _COSAPI_DevInfo &info)
{
	/* A module without the product-id command is known by its customer id. */
	if (!plan.productIdAlways && (!plan.feature || !plan.feature->supportDeviceProductId)) {
		info.productId = plan.feature ? plan.feature->customerId
					      : COSFeature_FPModule::kNoCustomer;
		return COS_OK;
	}
	CmdSet_SModule reply;
	COSRet ret = run(handle, context, kCmdGetProductId, nullptr, 0, Channel::Active, reply);
	if (ret != COS_OK)
		return ret;
	return FPModuleDevReply::productId(reply, info);
}

COSRet FPModuleDevSteps::startDevice(DevAPI &api, void *handle, void *context,
				     const unsigned char *path, size_t length,
				     const StartPlan &plan)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	if (!plan.feature)
		return COS_RECVPARSER_INVALID;
	// The named lock is taken before any I/O on the connection.
	ret = link_.initCommunicateMutex(path, length);
	if (ret != COS_OK)
		return ret;

	if (plan.drainContext) {
		/* A reply the module still holds from before would answer the
		 * first command: read it now and drop it. */
		CmdSet_SModule stale;
		// The drain's result is ignored, so a read that finds nothing waiting does not fail the
		// start.
		stale.resetInData();
		(void)link_.sendInput(handle, plan.drainContext, nullptr, stale);
	}

	_COSAPI_DevInfo info;
	// Zeroing first means fields that are not requested hold 0 instead of stack garbage.
	std::memset(&info, 0, sizeof(info));
	// This call goes through the caller's DevAPI, so the family's own getDeviceInfo and its
	// InfoPlan answer the identity request.
	ret = api.getDeviceInfo(handle, context, kIdentityFlags, &info);
	if (ret != COS_OK)
		return ret;
	// The decoder gets the stored feature word, whose first byte moduleInfo has already
	// incremented, and serial bytes 16 to 31.
	ret = plan.feature->setFeatures(plan.costype,
					reinterpret_cast<const unsigned char *>(&info.featureWord),
					sizeof(info.featureWord),
					info.pbSerialNumber + kFeatureInfoOffset, kFeatureInfoLength);
	if (ret != COS_OK)
		return ret;
	// The record is attached before the channel start, so later gated calls to setChannelKey can
	// read it.
	link_.setFeature(plan.feature);

	if (plan.pauseMs)
		CommUtil_Sleep(plan.pauseMs);

	const _cosDeviceContext *start =
		plan.startContext ? plan.startContext : static_cast<const _cosDeviceContext *>(context);
	CmdSet_SModule reply;
	// Sent on the plain channel. The reply data goes to the channel record as the IV only, with no
	// key, and the channel is not armed here.
	ret = run(handle, start, kCmdStartChannel, nullptr, 0, Channel::Plain, reply);
	if (ret != COS_OK)
		return ret;
	return link_.channelCryptParam().setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, nullptr, 0,
						    reply.getResponseData(),
						    reply.getResponseLength());
}

COSRet FPModuleDevSteps::setChannelKey(void *handle, const _cosDeviceContext *context,
				       const unsigned char *key, size_t length, bool gated)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	// This test comes before the gate, so disarming works even on modules whose record refuses
	// wrapped keys.
	if (!key || !length) {
		link_.setActiveCryptParam(nullptr);
		return COS_OK;
	}
	if (gated) {
		const COSFeature_FPModule *feature = link_.feature();
		if (!feature || !feature->supportCommCrypt)
			return COS_OK;
	}
	/* Refused before the module takes a key the channel record cannot hold. */
	if (length > CmdCryptParam::kBufferSize)
		return COS_DATA_LEN_ERROR;

	// The unique_ptr owns the wrapped key and frees it on every return path.
	std::unique_ptr<cosapi::crypto::SecretBuffer> wrapped;
	size_t wrappedLength = 0;
	ret = FPModuleDevReply::wrapChannelKey(key, length, wrapped, wrappedLength);
	if (ret != COS_OK)
		return ret;

	CmdSet_SModule reply;
	// Sent on the plain channel with readyReply false: the module's answer is judged only by its
	// status.
	ret = run(handle, context, kCmdSetCommCryptKey, wrapped->data(), wrappedLength,
		  Channel::Plain, reply, false);
	if (ret != COS_OK)
		return ret;
	/* The key goes in before the channel points at it, so a refused store
	 * never leaves the channel armed with the old key. */
	CmdCryptParam &record = link_.channelCryptParam();
	// Only the key is passed here; this call supplies no IV.
	ret = record.setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, key, length, nullptr, 0);
	if (ret != COS_OK)
		return ret;
	link_.setActiveCryptParam(&record);
	return COS_OK;
}

COSRet FPModuleDevSteps::sign(void *handle, const _cosDeviceContext *context,
			      const unsigned char *data, size_t length, unsigned char *signature,
			      size_t *signatureLength)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	if (!signatureLength)
		return COS_ARGUMENTBAD;
	CmdSet_SModule reply;
	// The module signs even when signature is null. That case is only a length query in copyOut,
	// so it still costs one full signing exchange.
	ret = run(handle, context, kCmdSignSM2, data, length, Channel::Active, reply);
	if (ret != COS_OK)
		return ret;
	return FPModuleDevReply::copyOut(reply.getResponseData(), reply.getResponseLength(),
					 signature, signatureLength);
}

COSRet FPModuleDevSteps::clearUserCOS(void *handle, const _cosDeviceContext *context,
				      const unsigned char *eraseBlock)
{
	CmdSet_SModule reply;
	// Exactly kEraseAuthorizationLength (128) bytes are read from eraseBlock, so the caller must
	// supply that many.
	return run(handle, context, kCmdClearUserCOS, eraseBlock, kEraseAuthorizationLength,
		   Channel::Active, reply, false);
}
