/*
 * Disk sector channel. Both phases frame through wrapBounded into wiped storage, which becomes the
 * vendor command's data-out. sendOutput sets the record's has-command flag and sends write-only;
 * readInto clears the flag, sends read-only and receives up to the read length into the leased
 * buffer. sendInput repeats readInto and unwrapCmd while the disk answers idle. sendInputCore does
 * one read without unframing. sendCommand drives both phases with a local record holding the fixed
 * command blocks. Subclass ReadRules decide the read length.
 */
#include "COSAPI/CommandChannel/BaseAPIEx_Sector.h"

#include <cstring>

#include "COSAPI/COSCommon.h"
#include "COSAPI/CommandChannel/CmdControlParam.h"
#include "COSAPI/CommandChannel/CmdProtocal_Sector.h"
#include "COSAPI/CommandChannel/DiskSectorWire.h"
#include "COSAPI/CommandChannel/ProtocalParam_Sector.h"
#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

using namespace cosapi::diskwire;

namespace {

/* Between two reads of an idle disk: spares the disk a busy loop. */
constexpr uint64_t kIdlePauseUs = 10000;

} /* namespace */

BaseAPIEx_Sector::BaseAPIEx_Sector(std::unique_ptr<CmdProtocal_Sector> framing,
				   const ReadRules &rules)
	: rules_(rules), receive_(kWorkBufferSize)
{
	protocal_ = std::move(framing);
	// The buffers are allocated here, in the base constructor, before the derived constructors
	// call setSectorKey.
	sectorKey_.allocateBuffers();
}

BaseAPIEx_Sector::~BaseAPIEx_Sector() = default;

void BaseAPIEx_Sector::setSectorKey(const unsigned char *key, size_t length)
{
	// AES in ECB mode, so no IV is passed.
	sectorKey_.setSymmKey(CMDCRYPT_ALG_AES, CMDCRYPT_MODE_ECB, key, length, nullptr, 0);
}

uint64_t BaseAPIEx_Sector::readLength(const ProtocalParam_Sector &param) const
{
	// With Lumo rules and hasReadLength false, this returns kDefaultReadLength (512). Without
	// lengthNeedsFlag, readLength is used whether or not the flag is set.
	if (rules_.lengthNeedsFlag && !param.hasReadLength)
		return kDefaultReadLength;
	return param.readLength;
}

COSRet BaseAPIEx_Sector::sendOutput(DevHandle *device, const _cosDeviceContext *context,
				    const CmdCryptParam *key, const CmdControlParam *,
				    ProtocalParam_Sector *param, const CmdSet *request)
{
	if (!protocal_ || !param || !request)
		return COS_ARGUMENTBAD;
	// This writes to the caller's record, which is why records must not be shared across commands.
	param->hasCommand = true;

	_deviceContext ctx;
	COSRet ret = init_devctx(context, &ctx);
	if (ret != COS_OK)
		return ret;
	ctx.mode = DEVIO_MODE_WRITE_ONLY;

	/* A sector may carry a PIN before the cipher: wiped when it goes. */
	cosapi::crypto::SecretBytes out;
	ret = protocal_->wrapBounded(key, param, request, kWorkBufferSize, out);
	if (ret != COS_OK)
		return ret;
	/* The transport is given room for data-in, as in the read phase. */
	const ReceiveBuffer::Lease in = receive_.lease();
	if (!in.data())
		return COS_HOST_MEMORY;
	size_t inLength = in.size();
	const DeviceIoRet io =
		DeviceIo_SendCmd_Ex(device, &ctx, out.data(), out.size(), in.data(), &inLength);
	return io == DEVIO_OK ? COS_OK : COSCommon_DeviceIoRetConvert(io);
}

COSRet BaseAPIEx_Sector::readInto(DevHandle *device, const _cosDeviceContext *context,
				  const CmdCryptParam *key, ProtocalParam_Sector *param,
				  const CmdSet *reply, const ReceiveBuffer::Lease &in,
				  size_t &inLength)
{
	// protocal_ is not checked here; both callers check it before calling.
	if (!param)
		return COS_ARGUMENTBAD;
	param->hasCommand = false;

	_deviceContext ctx;
	COSRet ret = init_devctx(context, &ctx);
	if (ret != COS_OK)
		return ret;
	ctx.mode = DEVIO_MODE_READ_ONLY;

	cosapi::crypto::SecretBytes out;
	ret = protocal_->wrapBounded(key, param, reply, kWorkBufferSize, out);
	if (ret != COS_OK)
		return ret;

	/* The data-in lands in the receive buffer; a larger read is refused
	 * before anything is sent, and so is a read of nothing (the transport
	 * has nowhere to put it). */
	const uint64_t asked = readLength(*param);
	if (asked > in.size())
		return COS_BUFFER_TOO_SMALL;
	if (asked == 0)
		return COS_ARGUMENTBAD;
	/* Zeroed as far as the read goes: SCSI generic does not report a short
	 * transfer, so bytes the disk did not send must not be an older
	 * reply's. */
	std::memset(in.data(), 0, static_cast<size_t>(asked));
	inLength = static_cast<size_t>(asked);
	const DeviceIoRet io =
		DeviceIo_SendCmd_Ex(device, &ctx, out.data(), out.size(), in.data(), &inLength);
	if (io != DEVIO_OK)
		return COSCommon_DeviceIoRetConvert(io);
	// A transport that reports more than was asked is rejected.
	if (inLength > asked)
		return COS_RECEIVE_DATA_INVALID;
	return COS_OK;
}

COSRet BaseAPIEx_Sector::sendInputCore(DevHandle *device, const _cosDeviceContext *context,
				       const CmdCryptParam *key, const CmdControlParam *,
				       ProtocalParam_Sector *param, const CmdSet *reply,
				       unsigned char *buffer, size_t *length)
{
	if (!protocal_ || !param || !length)
		return COS_ARGUMENTBAD;
	const ReceiveBuffer::Lease in = receive_.lease();
	if (!in.data())
		return COS_HOST_MEMORY;
	size_t inLength = 0;
	const COSRet ret = readInto(device, context, key, param, reply, in, inLength);
	if (ret != COS_OK)
		return ret;
	// A null buffer still performs a real disk read; only the length is kept.
	if (!buffer) {
		*length = inLength;
		return COS_OK;
	}
	// *length is in and out: the caller's capacity goes in, and the bytes copied come back.
	if (*length < inLength)
		return COS_BUFFER_TOO_SMALL;
	std::memcpy(buffer, in.data(), inLength);
	*length = inLength;
	return COS_OK;
}

COSRet BaseAPIEx_Sector::sendInput(DevHandle *device, const _cosDeviceContext *context,
				   const CmdCryptParam *key, const CmdControlParam *control,
				   ProtocalParam_Sector *param, CmdSet *reply)
{
	if (!protocal_)
		return COS_ARGUMENTBAD;
	// One lease serves every retry of the loop.
	const ReceiveBuffer::Lease in = receive_.lease();
	if (!in.data())
		return COS_HOST_MEMORY;
	// Without a control record, the read waits.
	const bool wait = !control || control->wait != 0;
	cosapi::seam::Clock &clock = cosapi::seam::clock();
	const uint64_t start = clock.monotonicUs();
	for (;;) {
		size_t length = 0;
		COSRet ret = readInto(device, context, key, param, reply, in, length);
		if (ret != COS_OK)
			return ret;
		ret = protocal_->unwrapCmd(key, param, in.data(), length, reply);
		// Any result other than idle ends the loop, including unwrap errors, and so does idle when
		// waiting is off.
		if (ret != COS_DEV_RETURN_IDLE || !wait)
			return ret;
		// kIdleLimitMs is converted to microseconds. The elapsed time includes the reads
		// themselves, not just the pauses.
		if (clock.monotonicUs() - start > kIdleLimitMs * 1000)
			return COS_DEV_TIMEOUT;
		clock.sleepUs(kIdlePauseUs);
	}
}

COSRet BaseAPIEx_Sector::sendCommand(DevHandle *device, const _cosDeviceContext *context,
				     const CmdCryptParam *key, const CmdControlParam *control,
				     const ProtocalParam_Sector *param, const CmdSet *request,
				     CmdSet *reply)
{
	if (!param)
		return COS_ARGUMENTBAD;
	// A local record keeps the caller's record unchanged, while the phases flip hasCommand on the
	// local copy.
	ProtocalParam_Sector local;
	local.rawMode = param->rawMode;
	local.hasReadLength = param->hasReadLength;
	local.readLength = param->readLength;
	local.commandBlock = kThirdPartyWrite;
	local.commandBlockLength = kCommandBlockLength;
	COSRet ret = sendOutput(device, context, key, control, &local, request);
	if (ret != COS_OK)
		return ret;
	local.commandBlock = kThirdPartyRead;
	// Under the secure-disk rule the read is exactly one sector. Otherwise the caller's read
	// length still applies under readLength's flag rule.
	if (rules_.commandReadsSector)
		local.readLength = kSectorSize;
	return sendInput(device, context, key, control, &local, reply);
}
