/*
 * Talks to the USB-to-SPI bridge in two separate transfers. sendOutput frames the request with a
 * default record inside one work buffer and writes it with no input expected. sendInput sends
 * nothing, reads up to one work buffer into the leased receive buffer and unwraps only the bytes
 * reported. The record argument is never read, and sendCommand is refused.
 */
#include "COSAPI/CommandChannel/BaseAPIEx_USBMockSPI.h"

#include "COSAPI/COSCommon.h"
#include "COSAPI/CommandChannel/CmdProtocal_USBMockSPI.h"
#include "COSAPI/CommandChannel/ProtocalParam_USBMockSPI.h"
#include "COSAPI/CommandChannel/SimpleDiskWire.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

using cosapi::simplediskwire::kWorkBufferSize;

// The receive buffer is one work buffer, which caps what a single read can return.
BaseAPIEx_USBMockSPI::BaseAPIEx_USBMockSPI() : receive_(kWorkBufferSize)
{
	protocal_ = std::make_unique<CmdProtocal_USBMockSPI>();
}

BaseAPIEx_USBMockSPI::~BaseAPIEx_USBMockSPI() = default;

COSRet BaseAPIEx_USBMockSPI::sendOutput(DevHandle *device, const _cosDeviceContext *context,
					const CmdCryptParam *, const CmdControlParam *,
					const ProtocalParam_USBMockSPI *, const CmdSet *request)
{
	// Only the request set is required; the key, control and record arguments are not read.
	if (!protocal_ || !request)
		return COS_ARGUMENTBAD;
	_deviceContext ctx;
	COSRet ret = init_devctx(context, &ctx);
	if (ret != COS_OK)
		return ret;
	ctx.mode = DEVIO_MODE_WRITE_ONLY;

	// A default record is built here, so the caller's record has no effect on the framing.
	ProtocalParam_USBMockSPI record;
	cosapi::crypto::SecretBytes out;
	ret = protocal_->wrapBounded(nullptr, &record, request, kWorkBufferSize, out);
	if (ret != COS_OK)
		return ret;
	// A write-only transfer still gets a one-byte input pointer, with inLength 0 meaning nothing
	// comes back.
	unsigned char in[1] = {};
	size_t inLength = 0;
	const DeviceIoRet io =
		DeviceIo_SendCmd_Ex(device, &ctx, out.data(), out.size(), in, &inLength);
	return io == DEVIO_OK ? COS_OK : COSCommon_DeviceIoRetConvert(io);
}

COSRet BaseAPIEx_USBMockSPI::sendInput(DevHandle *device, const _cosDeviceContext *context,
				       const CmdCryptParam *, const CmdControlParam *,
				       const ProtocalParam_USBMockSPI *, CmdSet *reply)
{
	if (!protocal_ || !reply)
		return COS_ARGUMENTBAD;
	_deviceContext ctx;
	COSRet ret = init_devctx(context, &ctx);
	if (ret != COS_OK)
		return ret;
	ctx.mode = DEVIO_MODE_READ_ONLY;

	ProtocalParam_USBMockSPI record;
	/* The transfer reports what arrived: only those bytes are read. */
	const ReceiveBuffer::Lease in = receive_.lease();
	if (!in.data())
		return COS_HOST_MEMORY;
	// The whole lease is offered to the read, and the transport writes back how much arrived.
	size_t inLength = in.size();
	// The read phase sends no bytes at all, only a read-only transfer.
	const DeviceIoRet io = DeviceIo_SendCmd_Ex(device, &ctx, nullptr, 0, in.data(), &inLength);
	if (io != DEVIO_OK)
		return COSCommon_DeviceIoRetConvert(io);
	// A length larger than the lease would point past the buffer, so it is treated as bad data.
	if (inLength > in.size())
		return COS_RECEIVE_DATA_INVALID;
	// The unwrap sees only the bytes that arrived, so leftovers from an older reply in the lease
	// are never read.
	return protocal_->unwrapCmd(nullptr, &record, in.data(), inLength, reply);
}

COSRet BaseAPIEx_USBMockSPI::sendCommand(DevHandle *, const _cosDeviceContext *,
					 const CmdCryptParam *, const CmdControlParam *,
					 const ProtocalParam_USBMockSPI *, const CmdSet *, CmdSet *)
{
	// The bridge is driven one phase at a time.
	return COS_NOT_SUPPORTED;
}
