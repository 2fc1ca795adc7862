/*
 * Drives the Halbo module as two separate transfers. sendOutput frames the request and writes it.
 * sendInput frames the reply set, sends those bytes and reads the module's data-in. sendCommand
 * runs the two in that order and stops at the first failure. Each phase copies the caller's record
 * (or a default one), marks it as the write or read phase and frames through
 * CmdProtocal_HalboModule within the work buffer. Both phases lease the same receive buffer; only
 * sendInput unwraps what it receives.
 */
#include "COSAPI/CommandChannel/BaseAPIEx_HalboModule.h"

#include <cstring>

#include "COSAPI/COSCommon.h"
#include "COSAPI/CommandChannel/CmdProtocal_HalboModule.h"
#include "COSAPI/CommandChannel/HalboModuleWire.h"
#include "COSAPI/CommandChannel/ProtocalParam_HalboModule.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

using namespace cosapi::halbowire;

BaseAPIEx_HalboModule::BaseAPIEx_HalboModule() : receive_(kWorkBufferSize)
{
	protocal_ = std::make_unique<CmdProtocal_HalboModule>();
	channelCrypt_.allocateBuffers();
}

BaseAPIEx_HalboModule::~BaseAPIEx_HalboModule() = default;

COSRet BaseAPIEx_HalboModule::wrap(const CmdCryptParam *key, ProtocalParam_HalboModule &phase,
				   const CmdSet *set, cosapi::crypto::SecretBytes &out)
{
	/* A request is framed within the work buffer. */
	return protocal_->wrapBounded(key, &phase, set, kWorkBufferSize, out);
}

COSRet BaseAPIEx_HalboModule::sendOutput(DevHandle *device, const _cosDeviceContext *context,
					 const CmdCryptParam *key, const CmdControlParam *,
					 const ProtocalParam_HalboModule *param,
					 const CmdSet *request)
{
	if (!protocal_ || !request)
		return COS_ARGUMENTBAD;
	// A copy, so the phase flag never reaches the caller's record. A null record means default
	// settings.
	ProtocalParam_HalboModule phase = param ? *param : ProtocalParam_HalboModule();
	phase.writePhase = true;

	_deviceContext ctx;
	COSRet ret = init_devctx(context, &ctx);
	if (ret != COS_OK)
		return ret;
	ctx.mode = DEVIO_MODE_WRITE_ONLY;

	cosapi::crypto::SecretBytes out;
	ret = wrap(key, phase, request, out);
	if (ret != COS_OK)
		return ret;
	const ReceiveBuffer::Lease in = receive_.lease();
	if (!in.data())
		return COS_HOST_MEMORY;
	size_t inLength = in.size();
	// The write call is given the leased buffer, but whatever it returns there is ignored; only
	// the DeviceIo status counts.
	const DeviceIoRet io =
		DeviceIo_SendCmd_Ex(device, &ctx, out.data(), out.size(), in.data(), &inLength);
	return io == DEVIO_OK ? COS_OK : COSCommon_DeviceIoRetConvert(io);
}

COSRet BaseAPIEx_HalboModule::sendInput(DevHandle *device, const _cosDeviceContext *context,
					const CmdCryptParam *key, const CmdControlParam *,
					const ProtocalParam_HalboModule *param, CmdSet *reply)
{
	if (!protocal_ || !reply)
		return COS_ARGUMENTBAD;
	ProtocalParam_HalboModule phase = param ? *param : ProtocalParam_HalboModule();
	phase.writePhase = false;

	_deviceContext ctx;
	COSRet ret = init_devctx(context, &ctx);
	if (ret != COS_OK)
		return ret;
	ctx.mode = DEVIO_MODE_READ_ONLY;

	cosapi::crypto::SecretBytes out;
	// The reply set is framed as well: the read phase sends its own command bytes along with the
	// read.
	ret = wrap(key, phase, reply, out);
	if (ret != COS_OK)
		return ret;

	// The read length comes from the record when it has one, else from kDefaultReadLength. An
	// oversized length fails before any lease or I/O.
	const uint64_t asked = phase.hasReadLength ? phase.readLength : kDefaultReadLength;
	/* The data-in lands in the work buffer; a larger read cannot be taken. */
	if (asked > kWorkBufferSize)
		return COS_ARGUMENTBAD;
	const ReceiveBuffer::Lease in = receive_.lease();
	if (!in.data())
		return COS_HOST_MEMORY;
	/* Zeroed as far as the read goes: the transport does not report a
	 * short transfer, so bytes the module did not send must not be an
	 * older reply's. */
	std::memset(in.data(), 0, static_cast<size_t>(asked));
	size_t inLength = static_cast<size_t>(asked);
	const DeviceIoRet io =
		DeviceIo_SendCmd_Ex(device, &ctx, out.data(), out.size(), in.data(), &inLength);
	if (io != DEVIO_OK)
		return COSCommon_DeviceIoRetConvert(io);
	// A transport that claims more bytes than were asked for is refused rather than unwrapped past
	// the zeroed area.
	if (inLength > asked)
		return COS_RECEIVE_DATA_INVALID;
	return protocal_->unwrapCmd(key, &phase, in.data(), inLength, reply);
}

COSRet BaseAPIEx_HalboModule::sendCommand(DevHandle *device, const _cosDeviceContext *context,
					  const CmdCryptParam *key,
					  const CmdControlParam *control,
					  const ProtocalParam_HalboModule *param,
					  const CmdSet *request, CmdSet *reply)
{
	COSRet ret = sendOutput(device, context, key, control, param, request);
	if (ret != COS_OK)
		return ret;
	return sendInput(device, context, key, control, param, reply);
}
