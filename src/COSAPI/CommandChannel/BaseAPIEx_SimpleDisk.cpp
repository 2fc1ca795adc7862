/*
 * Splits a disk exchange into two separate transfers. sendOutput frames the request as a command
 * block, with its data-out, inside one work buffer and writes it. sendInput frames the reply set
 * as a block of its own, sends it and takes up to the record's read length into the leased receive
 * buffer. It then unwraps those bytes into the reply. A combined sendCommand is refused.
 */
#include "COSAPI/CommandChannel/BaseAPIEx_SimpleDisk.h"

#include <cstring>

#include "COSAPI/COSCommon.h"
#include "COSAPI/CommandChannel/CmdProtocal_SimpleDisk.h"
#include "COSAPI/CommandChannel/ProtocalParam_SimpleDisk.h"
#include "COSAPI/CommandChannel/SimpleDiskWire.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

using namespace cosapi::simplediskwire;

// The receive buffer is sized to one work buffer, which is also the cap on readLength in
// sendInput.
BaseAPIEx_SimpleDisk::BaseAPIEx_SimpleDisk() : receive_(kWorkBufferSize)
{
	protocal_ = std::make_unique<CmdProtocal_SimpleDisk>();
}

BaseAPIEx_SimpleDisk::~BaseAPIEx_SimpleDisk() = default;

COSRet BaseAPIEx_SimpleDisk::sendOutput(DevHandle *device, const _cosDeviceContext *context,
					const CmdCryptParam *, const CmdControlParam *,
					const ProtocalParam_SimpleDisk *param,
					const CmdSet *request)
{
	// The record and the set are required, while the key and control arguments are ignored.
	if (!protocal_ || !param || !request)
		return COS_ARGUMENTBAD;
	_deviceContext ctx;
	COSRet ret = init_devctx(context, &ctx);
	if (ret != COS_OK)
		return ret;
	// The transport is told this transfer only writes, so it expects no data back.
	ctx.mode = DEVIO_MODE_WRITE_ONLY;

	// The record is passed as const but wrapBounded takes a mutable one, so it works on a local
	// copy and leaves the caller's record unchanged.
	ProtocalParam_SimpleDisk phase = *param;
	cosapi::crypto::SecretBytes out;
	ret = protocal_->wrapBounded(nullptr, &phase, request, kWorkBufferSize, out);
	if (ret != COS_OK)
		return ret;
	// A write-only transfer still needs an input pointer; with inLength set to 0, nothing is
	// expected back.
	unsigned char in[1] = {};
	size_t inLength = 0;
	const DeviceIoRet io =
		DeviceIo_SendCmd_Ex(device, &ctx, out.data(), out.size(), in, &inLength);
	// Device I/O errors are turned into COS return codes.
	return io == DEVIO_OK ? COS_OK : COSCommon_DeviceIoRetConvert(io);
}

COSRet BaseAPIEx_SimpleDisk::sendInput(DevHandle *device, const _cosDeviceContext *context,
				       const CmdCryptParam *, const CmdControlParam *,
				       const ProtocalParam_SimpleDisk *param, CmdSet *reply)
{
	// The reply set must be there because it is framed as the outgoing command block of this
	// phase.
	if (!protocal_ || !param || !reply)
		return COS_ARGUMENTBAD;
	/* The data-in lands in the receive buffer; more cannot be taken. */
	if (param->readLength > kWorkBufferSize)
		return COS_BUFFER_TOO_SMALL;
	_deviceContext ctx;
	COSRet ret = init_devctx(context, &ctx);
	if (ret != COS_OK)
		return ret;
	ctx.mode = DEVIO_MODE_READ_ONLY;

	ProtocalParam_SimpleDisk phase = *param;
	cosapi::crypto::SecretBytes out;
	// The reply set is framed as the command block that asks the disk for its data.
	ret = protocal_->wrapBounded(nullptr, &phase, reply, kWorkBufferSize, out);
	if (ret != COS_OK)
		return ret;
	const ReceiveBuffer::Lease in = receive_.lease();
	if (!in.data())
		return COS_HOST_MEMORY;
	const size_t asked = static_cast<size_t>(param->readLength);
	/* Zeroed as far as the read goes: the disk transports do not report a
	 * short transfer, so bytes the disk did not send must not be an older
	 * reply's. */
	std::memset(in.data(), 0, asked);
	// The read asks for readLength bytes and gets back how many the transport reports.
	size_t inLength = asked;
	const DeviceIoRet io =
		DeviceIo_SendCmd_Ex(device, &ctx, out.data(), out.size(), in.data(), &inLength);
	if (io != DEVIO_OK)
		return COSCommon_DeviceIoRetConvert(io);
	// A reported length bigger than the amount asked for is refused, because those bytes were
	// never zeroed or bounded.
	if (inLength > asked)
		return COS_RECEIVE_DATA_INVALID;
	// The same local copy of the record goes to the unwrap, so both halves of the phase see the
	// same settings.
	return protocal_->unwrapCmd(nullptr, &phase, in.data(), inLength, reply);
}

COSRet BaseAPIEx_SimpleDisk::sendCommand(DevHandle *, const _cosDeviceContext *,
					 const CmdCryptParam *, const CmdControlParam *,
					 const ProtocalParam_SimpleDisk *, const CmdSet *, CmdSet *)
{
	// The two phases have to be called separately.
	return COS_NOT_SUPPORTED;
}
