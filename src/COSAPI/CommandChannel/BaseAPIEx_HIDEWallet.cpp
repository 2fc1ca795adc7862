/*
 * Runs one e-wallet command on top of an owned BaseAPIEx_HIDKey. sendCommand takes the named lock
 * of that report layer and frames the request with CmdProtocal_HIDEWallet. It then passes the
 * bytes to write_report and read_report, which translate the e-wallet record into a HID key record
 * and give each report the record's time-out. The reply is joined in this adapter's own receive
 * buffer and unwrapped there. The plain channel byte is state of this object, and the
 * refusal-and-retry path can change it.
 */
#include "COSAPI/CommandChannel/BaseAPIEx_HIDEWallet.h"

#include "COSAPI/COSCommon.h"
#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/CmdProtocal_HIDEWallet.h"
#include "COSAPI/CommandChannel/HIDEWalletWire.h"
#include "COSAPI/CommandChannel/HIDKeyWire.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDEWallet.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDKey.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/CommUtility/NamedLockGuard.h"

using namespace cosapi::ewalletwire;
using cosapi::hidwire::kExchangeBufferSize;

using cosapi::NamedLockGuard;

BaseAPIEx_HIDEWallet::BaseAPIEx_HIDEWallet()
	: reports_(std::make_unique<BaseAPIEx_HIDKey>()), plainChannel_(kPlainChannelA),
	  receive_(kExchangeBufferSize)
{
	protocal_ = std::make_unique<CmdProtocal_HIDEWallet>();
	channelCrypt_.allocateBuffers();
}

// Delegates first so the full set-up runs before the override is recorded. The override reaches
// the caller's record only inside sendCommand.
BaseAPIEx_HIDEWallet::BaseAPIEx_HIDEWallet(uint8_t extraRead) : BaseAPIEx_HIDEWallet()
{
	overrideExtraRead_ = true;
	extraReadOverride_ = extraRead;
}

BaseAPIEx_HIDEWallet::~BaseAPIEx_HIDEWallet() = default;

COSRet BaseAPIEx_HIDEWallet::initCommunicateMutex(const unsigned char *deviceName, size_t length)
{
	return reports_->initCommunicateMutex(deviceName, length);
}

void *BaseAPIEx_HIDEWallet::getLockHandle() const
{
	return reports_->getLockHandle();
}

COSRet BaseAPIEx_HIDEWallet::switchPalinChannelID()
{
	plainChannel_ = plainChannel_ == kPlainChannelA ? kPlainChannelB : kPlainChannelA;
	return COS_OK;
}

ProtocalParam_HIDKey BaseAPIEx_HIDEWallet::reportParam(const CmdCryptParam *key,
						       const ProtocalParam_HIDEWallet &param) const
{
	ProtocalParam_HIDKey p;
	p.sendHeader = param.sendHeader;
	p.recvHeader = param.recvHeader;
	p.commandBytePosition = param.channelPosition;
	// Every report carries a channel byte at the e-wallet's channel position. With matching off,
	// the first non-empty reply report is taken whatever its byte. The error byte is still
	// checked, so a refusal comes back as COMMAND_INVALID.
	p.hasCommandByte = 1;
	// A key's channel byte always wins; the plain byte is used only when the key is null.
	p.commandByte = key ? key->getChannelByte() : plainChannel_;
	p.defaultTimeout = param.defaultTimeout;
	p.reportSize = param.reportSize;
	p.extraRead = param.extraRead;
	p.matchCommandByte = 0;
	p.hasErrorCommandByte = 1;
	p.errorCommandByte = kSwitchChannel;
	return p;
}

namespace {

/* Every report of an e-wallet exchange waits the record's time-out (0: no
 * limit), whatever the connection's context says. */
_cosDeviceContext reportContext(const _cosDeviceContext *context,
				const ProtocalParam_HIDEWallet &param)
{
	_cosDeviceContext own;
	BaseAPIEx::init_cosctx(context, &own);
	own.hasTimeout = 1;
	own.timeout = param.defaultTimeout;
	return own;
}

} /* namespace */

COSRet BaseAPIEx_HIDEWallet::write_report(DevHandle *device, const _cosDeviceContext *context,
					  const CmdCryptParam *key,
					  const ProtocalParam_HIDEWallet *param,
					  const unsigned char *data, size_t length)
{
	if (!param || param->sendHeader.empty() || !data)
		return COS_ARGUMENTBAD;
	ProtocalParam_HIDKey p = reportParam(key, *param);
	const _cosDeviceContext own = reportContext(context, *param);
	return reports_->write_report(device, &own, &p, data, length);
}

COSRet BaseAPIEx_HIDEWallet::read_report(DevHandle *device, const _cosDeviceContext *context,
					 const CmdCryptParam *key,
					 const ProtocalParam_HIDEWallet *param,
					 unsigned char *buffer, size_t *length)
{
	if (!param || param->sendHeader.empty() || param->recvHeader.empty() || !length)
		return COS_ARGUMENTBAD;
	ProtocalParam_HIDKey p = reportParam(key, *param);
	const _cosDeviceContext own = reportContext(context, *param);
	return reports_->read_report(device, &own, &p, buffer, length);
}

COSRet BaseAPIEx_HIDEWallet::sendOutput(DevHandle *, const _cosDeviceContext *,
					const CmdCryptParam *, const CmdControlParam *,
					ProtocalParam_HIDEWallet *, const CmdSet *)
{
	return COS_NOT_SUPPORTED;
}

COSRet BaseAPIEx_HIDEWallet::sendInput(DevHandle *, const _cosDeviceContext *,
				       const CmdCryptParam *, const CmdControlParam *,
				       ProtocalParam_HIDEWallet *, CmdSet *)
{
	return COS_NOT_SUPPORTED;
}

COSRet BaseAPIEx_HIDEWallet::sendCommand(DevHandle *device, const _cosDeviceContext *context,
					 const CmdCryptParam *key, const CmdControlParam *,
					 ProtocalParam_HIDEWallet *param, const CmdSet *request,
					 CmdSet *reply)
{
	if (!protocal_)
		return COS_ARGUMENTBAD;
	if (!param)
		return COS_ARGUMENTBAD;
	// Written into the caller's record, so the forced value stays there after this call.
	if (overrideExtraRead_)
		param->extraRead = extraReadOverride_;

	// The lock is the report layer's. An e-wallet adapter and a HID key adapter initialised with
	// the same device name therefore exclude each other.
	NamedLockGuard guard(getLockHandle());
	/* Going on unlocked could mix this exchange's reports with another's. */
	if (guard.result() != COMMUTIL_OK)
		return COSCommon_CommUtilRetConvert(guard.result());

	/* Requests carry PINs and keys before the cipher: wiped when they go. */
	cosapi::crypto::SecretBytes wrapped;
	COSRet ret = protocal_->wrapBounded(key, param, request, kExchangeBufferSize, wrapped);
	if (ret != COS_OK)
		return ret;
	/* An empty request still goes out as a first report announcing 0. */
	static const unsigned char kNothing = 0;
	const unsigned char *payload = wrapped.empty() ? &kNothing : wrapped.data();
	ret = write_report(device, context, key, param, payload, wrapped.size());
	if (ret != COS_OK)
		return ret;

	const ReceiveBuffer::Lease joined = receive_.lease();
	if (!joined.data())
		return COS_HOST_MEMORY;
	size_t length = joined.size();
	ret = read_report(device, context, key, param, joined.data(), &length);
	// The framed payload is resent as it is, and only the report's channel byte can differ. With a
	// non-null key the retry carries the same key channel byte, because reportParam prefers it.
	if (ret == COS_COMMAND_INVALID) {
		/* Once per command: a second refusal is the e-wallet's answer. */
		switchPalinChannelID();
		ret = write_report(device, context, key, param, payload, wrapped.size());
		if (ret != COS_OK)
			return ret;
		// Resets the capacity, so the second read never depends on what the refused read left in
		// length.
		length = joined.size();
		ret = read_report(device, context, key, param, joined.data(), &length);
	}
	if (ret != COS_OK)
		return ret;
	// Unwraps while the lock and the lease are both still held. length is the total announced by
	// the accepted reply's first report.
	return protocal_->unwrapCmd(key, param, joined.data(), length, reply);
}
