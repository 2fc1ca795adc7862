/*
 * Shared steps of the serial adapters. writePhase frames a request into wiped storage, puts an
 * optional prefix in front and sends it in one write-only transfer. startRead checks its arguments
 * and prepares a read-only context. readExactly does one transport read and fails unless the full
 * count arrived. Subclasses combine startRead and readExactly into their own read phases, which
 * fill receive_.
 */
#include "COSAPI/CommandChannel/BaseAPIEx_PlainSerial.h"


#include "COSAPI/COSCommon.h"
#include "COSAPI/CommandChannel/CmdProtocal.h"
#include "COSAPI/CommandChannel/PlainSerialWire.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

using namespace cosapi::plainserialwire;

// The receive buffer gets the same size as the bound writePhase puts on prefix plus frame.
BaseAPIEx_PlainSerial::BaseAPIEx_PlainSerial() : receive_(kExchangeBufferSize)
{
}

BaseAPIEx_PlainSerial::~BaseAPIEx_PlainSerial() = default;

COSRet BaseAPIEx_PlainSerial::writePhase(DevHandle *device, const _cosDeviceContext *context,
					 const CmdCryptParam *key, ProtocalParam *param,
					 const CmdSet *request, const unsigned char *prefix,
					 size_t prefixLength)
{
	if (!protocal_ || !request)
		return COS_ARGUMENTBAD;
	_deviceContext ctx;
	COSRet ret = init_devctx(context, &ctx);
	if (ret != COS_OK)
		return ret;
	ctx.mode = DEVIO_MODE_WRITE_ONLY;

	/* Requests carry PINs and keys: wiped when they go. */
	cosapi::crypto::SecretBytes frame;
	// The framing bound is reduced by the prefix length, so prefix plus frame stay within
	// kExchangeBufferSize.
	ret = protocal_->wrapBounded(key, param, request, kExchangeBufferSize - prefixLength, frame);
	if (ret != COS_OK)
		return ret;
	if (prefixLength)
		frame.insert(frame.begin(), prefix, prefix + prefixLength);
	// An empty frame still passes a valid one-byte address with size zero, so the transport is
	// never given a null data pointer.
	static const unsigned char kNothing = 0;
	DeviceIoRet io = DeviceIo_SendCmd_Ex(device, &ctx, frame.empty() ? &kNothing : frame.data(),
					     frame.size(), nullptr, nullptr);
	return io == DEVIO_OK ? COS_OK : COSCommon_DeviceIoRetConvert(io);
}

COSRet BaseAPIEx_PlainSerial::startRead(const _cosDeviceContext *context, const CmdSet *reply,
					_deviceContext &ctx) const
{
	if (!protocal_ || !reply)
		return COS_ARGUMENTBAD;
	COSRet ret = init_devctx(context, &ctx);
	if (ret != COS_OK)
		return ret;
	ctx.mode = DEVIO_MODE_READ_ONLY;
	return COS_OK;
}

COSRet BaseAPIEx_PlainSerial::readExactly(DevHandle *device, _deviceContext &ctx,
					  unsigned char *out, size_t count)
{
	size_t length = count;
	// length is in and out: the count asked for goes in, and the bytes delivered come back.
	DeviceIoRet io = DeviceIo_SendCmd_Ex(device, &ctx, nullptr, 0, out, &length);
	if (io != DEVIO_OK)
		return COSCommon_DeviceIoRetConvert(io);
	/* The serial transport reads all that was asked or fails; a kind that
	 * reports anything else is not believed. */
	return length == count ? COS_OK : COS_RECEIVE_DATA_INVALID;
}
