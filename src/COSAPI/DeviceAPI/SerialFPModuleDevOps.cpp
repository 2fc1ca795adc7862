/*
 * Implements the serial fingerprint-module device commands over one transport. run refuses a
 * missing transport or parser, builds the exchange context and composes a CmdSet_SModule request.
 * exchange then sends it by the retrying or single path and maps the module's status through the
 * parser. The borrowed profile gives every command its time-out and decides the few
 * family-specific branches. initdevice sets up the communication mutex, reads the identity to
 * configure the feature decoder and hands that decoder to the transport. It then starts the
 * channel and stores its IV, and setCommCryptKey later arms the key that Channel::Active exchanges
 * send with.
 */
#include "COSAPI/DeviceAPI/SerialFPModuleDevOps.h"

#include <cstring>
#include <memory>

#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/CommandChannel/CmdCryptParam.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialFPModule.h"
#include "COSAPI/CommandChannel/RecvParser_SModule.h"
#include "COSAPI/DeviceAPI/FPModuleDevReply.h"
#include "COSAPI/DeviceAPI/FPModuleDevSteps.h"
#include "COSAPI/DeviceAPI/FPModuleDevSettings.h"
#include "COSAPI/DeviceAPI/SerialFPModuleDevCmd.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretBuffer.h"

using namespace cosapi::fpdev;

namespace {

// Any of these flags costs one device-info exchange. kIdentityFlags is the subset that initdevice
// asks for, and it is all that fixedRecordInfo profiles take from the reply.
constexpr uint32_t kModuleInfoFlags = COSAPI_DEVINFO_SERIALNUMBER | COSAPI_DEVINFO_FEATUREWORD |
				      COSAPI_DEVINFO_RECORDCAPACITY |
				      COSAPI_DEVINFO_FIRSTRECORDINDEX;
constexpr uint32_t kModuleValueFlags = COSAPI_DEVINFO_MODULEVALUE | COSAPI_DEVINFO_MODULEVALUE2;
constexpr uint32_t kIdentityFlags = COSAPI_DEVINFO_SERIALNUMBER | COSAPI_DEVINFO_FEATUREWORD;

// The handle is cast unchecked.
DevHandle *device(void *handle)
{
	return static_cast<DevHandle *>(handle);
}

} /* namespace */

SerialFPModuleDevOps::SerialFPModuleDevOps(BaseAPIEx_SerialFPModule *transport,
					   const SerialFPModuleProfile &profile)
	: transport_(transport), link_(transport), profile_(profile)
{
}

// With a time-out of 0, use is the caller's pointer unchanged. Otherwise init_cosctx fills local
// from the caller's context and only the time-out is overridden. For example, the MOC info entry
// leaves use pointing at a copy with a 300 ms time-out.
COSRet SerialFPModuleDevOps::exchangeContext(const void *context,
					     const SerialFPModuleExchange &exchange,
					     _cosDeviceContext &local,
					     const _cosDeviceContext *&use) const
{
	use = static_cast<const _cosDeviceContext *>(context);
	if (exchange.timeoutMs == serial::kCallersTimeout)
		return COS_OK;
	COSRet ret = BaseAPIEx::init_cosctx(use, &local);
	if (ret != COS_OK)
		return ret;
	local.hasTimeout = 1;
	local.timeout = exchange.timeoutMs;
	// use now points into local, so local must live until the exchange ends. run and calibrate
	// both declare it in their own frame.
	use = &local;
	return COS_OK;
}

COSRet SerialFPModuleDevOps::exchange(void *handle, const _cosDeviceContext *context,
				      const SerialFPModuleExchange &how, Channel channel,
				      const CmdSet_SModule &request, CmdSet_SModule &reply)
{
	ProtocalParam_SerialFPModule param;
	// Plain exchanges carry no key. Active ones carry whatever the transport reports as active,
	// which arm and setCommCryptKey change.
	const CmdCryptParam *key =
		channel == Channel::Active ? transport_->getActiveCryptParam() : nullptr;
	reply.resetInData();
	// The retrying overload also gets parser_ so the transport can judge each reply. The single
	// path goes through the CmdSet base types.
	COSRet ret = how.retrying
			     ? transport_->sendCommand(device(handle), context, key, nullptr, &param,
						       &request, &reply, parser_)
			     : transport_->sendCommand(device(handle), context, key, nullptr, &param,
						       static_cast<const CmdSet *>(&request),
						       static_cast<CmdSet *>(&reply));
	// A transport failure is returned as it is. Only a completed exchange has the module's status
	// byte mapped.
	if (ret != COS_OK)
		return ret;
	return parser_->receiveData2COSRet(reply.getStatus());
}

COSRet SerialFPModuleDevOps::run(void *handle, void *context, unsigned char command,
				 const unsigned char *data, size_t length,
				 const SerialFPModuleExchange &ex, Channel channel,
				 CmdSet_SModule &reply)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	_cosDeviceContext local;
	const _cosDeviceContext *use = nullptr;
	COSRet ret = exchangeContext(context, ex, local, use);
	if (ret != COS_OK)
		return ret;
	CmdSet_SModule request;
	// A compose failure returns before anything is sent.
	ret = request.compose(command, data, length);
	if (ret != COS_OK)
		return ret;
	return exchange(handle, use, ex, channel, request, reply);
}

COSRet SerialFPModuleDevOps::getDeviceInfo(void *handle, void *context, uint32_t flags,
					   _COSAPI_DevInfo *info, uint32_t mask)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	if (!info)
		return COS_ARGUMENTBAD;
	// A flag outside mask fails the whole call before any exchange, even when the other flags are
	// supported.
	if (flags & ~mask)
		return COS_NOT_SUPPORTED;

	COSRet ret;
	if (flags & kModuleInfoFlags) {
		CmdSet_SModule reply;
		ret = run(handle, context, kCmdGetDeviceInfo, nullptr, 0, profile_.info,
			  Channel::Active, reply);
		if (ret != COS_OK)
			return ret;
		/* Match-on-host modules keep their templates on the host: only
		 * the identity comes from the module, though it still sends
		 * the whole block. */
		const uint32_t fromModule =
			profile_.fixedRecordInfo ? (flags & kIdentityFlags) : flags;
		// Example: with fixedRecordInfo and flags SERIALNUMBER|RECORDCAPACITY, only the serial
		// number is parsed from the reply. The capacity is then set to 1000 below.
		ret = FPModuleDevReply::moduleInfo(reply, fromModule, *info);
		if (ret != COS_OK)
			return ret;
		if (profile_.fixedRecordInfo && (flags & COSAPI_DEVINFO_RECORDCAPACITY))
			info->recordCapacity = serial::kFixedRecordCapacity;
		if (profile_.fixedRecordInfo && (flags & COSAPI_DEVINFO_FIRSTRECORDINDEX))
			info->firstRecordIndex = serial::kFixedFirstRecordIndex;
	}
	// Either reads the pair from the module or copies the values given to setModuleValues.
	if (flags & kModuleValueFlags) {
		if (profile_.moduleValueFromDevice) {
			CmdSet_SModule reply;
			ret = run(handle, context, kCmdGetModuleValue, nullptr, 0,
				  profile_.moduleValue, Channel::Active, reply);
			// A parse runs only after a good exchange, and the first failure of either is
			// returned.
			if (ret == COS_OK)
				ret = FPModuleDevReply::moduleValue(reply, *info);
			if (ret != COS_OK)
				return ret;
		} else {
			info->moduleValueA = moduleValueA_;
			info->moduleValueB = moduleValueB_;
		}
	}
	if (flags & COSAPI_DEVINFO_PRODUCTID) {
		// The product id is asked of the module only when the decoder reports support for it.
		// Otherwise it is the customer id, or kNoCustomer when no decoder was set.
		if (feature_ && feature_->supportDeviceProductId) {
			CmdSet_SModule reply;
			ret = run(handle, context, kCmdGetProductId, nullptr, 0,
				  profile_.productAndVersion, Channel::Active, reply);
			if (ret == COS_OK)
				ret = FPModuleDevReply::productId(reply, *info);
			if (ret != COS_OK)
				return ret;
		} else {
			info->productId =
				feature_ ? feature_->customerId : COSFeature_FPModule::kNoCustomer;
		}
	}
	if (flags & COSAPI_DEVINFO_FIRMWAREVERSION) {
		CmdSet_SModule reply;
		// The firmware version is always read from the module, with the same exchange settings as
		// the product id.
		ret = run(handle, context, kCmdGetFirmwareVersion, nullptr, 0,
			  profile_.productAndVersion, Channel::Active, reply);
		if (ret == COS_OK)
			ret = FPModuleDevReply::firmwareVersion(reply, *info);
		if (ret != COS_OK)
			return ret;
	}
	// A call with flags 0 succeeds without any exchange. Fields not asked for keep what the caller
	// had in info.
	return COS_OK;
}

COSRet SerialFPModuleDevOps::initdevice(void *handle, void *context, const unsigned char *path,
					size_t length, _COSAPI_COSTYPE costype)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	// initdevice also needs the feature decoder, which it configures below.
	if (!parser_ || !feature_)
		return COS_RECVPARSER_INVALID;
	// The communication mutex is set up before the first exchange.
	COSRet ret = transport_->initCommunicateMutex(path, length);
	if (ret != COS_OK)
		return ret;
	// Only profiles with calibrateAtStart send the training pattern, and a failure here ends
	// initdevice.
	if (profile_.calibrateAtStart && (ret = calibrate(handle, context)) != COS_OK)
		return ret;

	// info is zeroed so the identity fields not filled by the reply read as zero.
	_COSAPI_DevInfo info;
	std::memset(&info, 0, sizeof(info));
	// The mask equals the flags, so only the device-info exchange runs.
	ret = getDeviceInfo(handle, context, kIdentityFlags, &info, kIdentityFlags);
	if (ret != COS_OK)
		return ret;
	// The features come from the feature word's bytes and from kFeatureInfoLength bytes of the
	// serial number starting at kFeatureInfoOffset.
	ret = feature_->setFeatures(costype, reinterpret_cast<const unsigned char *>(&info.featureWord),
				    sizeof(info.featureWord), info.pbSerialNumber + kFeatureInfoOffset,
				    kFeatureInfoLength);
	if (ret != COS_OK)
		return ret;
	// The transport gets the decoder only after setFeatures succeeded. setCommCryptKey reads
	// commCrypt support back from it.
	transport_->setFeature(feature_);

	CmdSet_SModule reply;
	// The channel start goes out Plain, and its reply carries the IV stored below.
	ret = run(handle, context, kCmdStartChannel, nullptr, 0, profile_.start, Channel::Plain,
		  reply);
	if (ret != COS_OK)
		return ret;
	/* An IV the record cannot hold is an error, not a channel that would
	 * later run with a stale one. An empty reply keeps the IV. */
	return transport_->getChannelCryptParam().setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC,
							     nullptr, 0, reply.getResponseData(),
							     reply.getResponseLength());
}

COSRet SerialFPModuleDevOps::arm(const unsigned char *key, size_t length)
{
	// The key goes into the transport's channel record. That record is made active only if
	// setSymmKey accepts the key, so a refusal leaves the active pointer as it was.
	CmdCryptParam &record = transport_->getChannelCryptParam();
	COSRet ret = record.setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, key, length, nullptr, 0);
	if (ret != COS_OK)
		return ret;
	transport_->setActiveCryptParam(&record);
	return COS_OK;
}

COSRet SerialFPModuleDevOps::setCommCryptKey(void *handle, void *context,
					     const unsigned char *key, size_t length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	// A null or empty key turns channel encryption off: Active exchanges then send no key.
	if (!key || !length) {
		transport_->setActiveCryptParam(nullptr);
		return COS_OK;
	}
	/* Refused before anything changes: the channel never runs with a key
	 * other than the one given. */
	if (length > CmdCryptParam::kBufferSize)
		return COS_DATA_LEN_ERROR;
	// Without a decoder on the transport, or without commCrypt support, the profile decides. MOC
	// and MOH arm the key locally, while 80-series and G3 return OK and leave the channel as it
	// was.
	const COSFeature_FPModule *feature = transport_->getFeature();
	if (!feature || !feature->supportCommCrypt)
		return profile_.armWithoutSessionKey ? arm(key, length) : COS_OK;

	std::unique_ptr<cosapi::crypto::SecretBuffer> wrapped;
	size_t wrappedLength = 0;
	// The key is wrapped before sending. It goes Plain because the module does not hold it yet.
	COSRet ret = FPModuleDevReply::wrapChannelKey(key, length, wrapped, wrappedLength);
	if (ret != COS_OK)
		return ret;
	CmdSet_SModule reply;
	ret = run(handle, context, kCmdSetCommCryptKey, wrapped->data(), wrappedLength,
		  profile_.setKey, Channel::Plain, reply);
	if (ret != COS_OK)
		return ret;
	// The key is armed only after the module accepted it, so a refused key leaves the previous
	// channel state.
	return arm(key, length);
}

COSRet SerialFPModuleDevOps::importCommCryptKey(void *handle, void *context,
						const unsigned char *data, size_t length)
{
	CmdSet_SModule reply;
	// The transport and parser checks happen inside run.
	return run(handle, context, kCmdImportCommCryptKey, data, length, profile_.importKey,
		   Channel::Plain, reply);
}

COSRet SerialFPModuleDevOps::signWithSM2(void *handle, void *context, const unsigned char *data,
					 size_t length, unsigned char *signature,
					 size_t *signatureLength)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	// A missing signatureLength is refused before any exchange.
	if (!signatureLength)
		return COS_ARGUMENTBAD;
	CmdSet_SModule reply;
	COSRet ret = run(handle, context, kCmdSignSM2, data, length, profile_.sign, Channel::Active,
			 reply);
	if (ret != COS_OK)
		return ret;
	// copyOut copies the response bytes into signature through signatureLength.
	return FPModuleDevReply::copyOut(reply.getResponseData(), reply.getResponseLength(),
					 signature, signatureLength);
}

COSRet SerialFPModuleDevOps::formatDevice(void *handle, void *context)
{
	CmdSet_SModule reply;
	return run(handle, context, kCmdFormat, nullptr, 0, profile_.format, Channel::Active, reply);
}

COSRet SerialFPModuleDevOps::clearUserCOS(void *handle, void *context)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	// Only the 80-series profile sets moh80EraseBlock. Either block is sent as
	// kEraseAuthorizationLength bytes.
	const FPModuleDevSettings settings = FPModuleDevSettings::current();
	const unsigned char *block = profile_.moh80EraseBlock ? settings.moh80EraseAuthorization.data()
							      : settings.eraseAuthorization.data();
	CmdSet_SModule reply;
	return run(handle, context, kCmdClearUserCOS, block, kEraseAuthorizationLength,
		   profile_.clear, Channel::Active, reply);
}

COSRet SerialFPModuleDevOps::toLoader(void *handle, void *context, int mode)
{
	// Only kToLoaderV1 switches, and every other mode is refused before any exchange.
	if (mode != kToLoaderV1)
		return COS_ARGUMENTBAD;
	return fpModuleToLoader(handle, context);
}

COSRet SerialFPModuleDevOps::fpModuleToLoader(void *handle, void *context)
{
	const FPModuleDevSettings settings = FPModuleDevSettings::current();
	// For the 80-series and G3 profiles the switch is an ordinary Plain run with its answer
	// mapped. MOC and MOH take the write-only path below.
	if (!profile_.loaderWriteOnly) {
		CmdSet_SModule reply;
		return run(handle, context, kCmdToLoader, settings.loaderArgumentV1.data(),
			   kLoaderArgumentLength, profile_.loader, Channel::Plain, reply);
	}
	/* The module resets into its loader without answering. */
	if (!transport_)
		return COS_BASEAPI_INVALID;
	CmdSet_SModule request;
	COSRet ret = request.compose(kCmdToLoader, settings.loaderArgumentV1.data(),
				     kLoaderArgumentLength);
	if (ret != COS_OK)
		return ret;
	ProtocalParam_SerialFPModule param;
	// The result is that of the write alone, sent with the active key, and no reply is read.
	return transport_->sendOutput(device(handle), static_cast<const _cosDeviceContext *>(context),
				      transport_->getActiveCryptParam(), nullptr, &param, &request);
}

COSRet SerialFPModuleDevOps::switchSerialParameter(void *handle, void *context,
						   uint32_t baudRate)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	// The one-byte argument is the rate's position in kBaudRates. For example, the rate at
	// kBaudRates[2] sends 2, and a rate not in the table is ARGUMENTBAD without any exchange.
	unsigned char index = 0;
	while (index < sizeof(kBaudRates) / sizeof(kBaudRates[0]) && kBaudRates[index] != baudRate)
		++index;
	if (index == sizeof(kBaudRates) / sizeof(kBaudRates[0]))
		return COS_ARGUMENTBAD;
	CmdSet_SModule reply;
	return run(handle, context, kCmdSwitchSerialParameter, &index, 1, profile_.switchSerial,
		   Channel::Active, reply);
}

COSRet SerialFPModuleDevOps::writeSN(void *handle, void *context, const unsigned char *data,
				     size_t length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	// A null data pointer is refused, but a zero length with data is sent.
	if (!data)
		return COS_ARGUMENTBAD;
	CmdSet_SModule reply;
	return run(handle, context, kCmdWriteSN, data, length, profile_.writeSN, Channel::Plain,
		   reply);
}

COSRet SerialFPModuleDevOps::calibrate(void *handle, void *context)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	_cosDeviceContext local;
	const _cosDeviceContext *use = nullptr;
	// Calibration builds its own context from the calibrate entry: 300 ms on MOC, 800 ms on MOH.
	COSRet ret = exchangeContext(context, profile_.calibrate, local, use);
	if (ret != COS_OK)
		return ret;
	// The pattern alternates, with kCalibrateFirst at even positions and kCalibrateSecond at odd
	// ones.
	unsigned char pattern[kCalibrateLength];
	for (size_t i = 0; i < sizeof(pattern); ++i)
		pattern[i] = (i % 2) ? kCalibrateSecond : kCalibrateFirst;
	CmdSet_SModule request;
	ret = request.compose(kCmdCalibrate, pattern, sizeof(pattern));
	if (ret != COS_OK)
		return ret;
	/* The module only trains its receiver on the pattern; a module that
	 * missed it shows in the next command. */
	CmdSet_SModule reply;
	(void)exchange(handle, use, profile_.calibrate, Channel::Active, request, reply);
	return COS_OK;
}

COSRet SerialFPModuleDevOps::sendCommand(void *handle, void *context, const unsigned char *data,
					 size_t length, unsigned char *output,
					 size_t *outputLength)
{
	// Raw frames go through link_ and its passFrame step, not through run, so no parser check
	// applies here.
	return FPModuleDevSteps::passFrame(link_, handle,
					   static_cast<const _cosDeviceContext *>(context), data,
					   length, output, outputLength);
}

COSRet SerialFPModuleDevOps::sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type,
					   const unsigned char *data, size_t length,
					   unsigned char *output, size_t *outputLength)
{
	// Like sendCommand, but passThrough also receives the command-set type.
	return FPModuleDevSteps::passThrough(link_, handle,
					     static_cast<const _cosDeviceContext *>(context), type,
					     data, length, output, outputLength);
}
