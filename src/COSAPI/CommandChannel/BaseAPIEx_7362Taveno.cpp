/*
 * Runs one framed exchange with the device. The request is wrapped into a wiped buffer and written
 * once in write-only mode. Then read-only reads are polled until a reply frame unwraps to
 * something other than busy. The whole exchange holds exchangeMutex_.
 */
#include "COSAPI/CommandChannel/BaseAPIEx_7362Taveno.h"

#include <cstdio>
#include <cstring>

#include "COSAPI/COSCommon.h"
#include "COSAPI/CommandChannel/CmdProtocal_7362Taveno.h"
#include "COSAPI/CommandChannel/ProtocalParam_7362Taveno.h"
#include "COSAPI/CommandChannel/TavenoWire.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretAllocator.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

using namespace cosapi::tavenowire;

namespace {

// Prints at most the header bytes of a rejected reply to standard output, then flushes it.
void traceInvalidResponse(const unsigned char *in, size_t length)
{
	std::printf("invalid response: ");
	for (size_t i = 0; i < length && i < kHeaderLength; ++i)
		std::printf("%02x", in[i]);
	std::printf("\n");
	std::fflush(stdout);
}

} /* namespace */

// sendCommand answers ARGUMENTBAD if this framing object is missing.
BaseAPIEx_7362Taveno::BaseAPIEx_7362Taveno()
{
	protocal_ = std::make_unique<CmdProtocal_7362Taveno>();
}

BaseAPIEx_7362Taveno::~BaseAPIEx_7362Taveno() = default;

COSRet BaseAPIEx_7362Taveno::sendCommand(DevHandle *device, const _cosDeviceContext *context,
					 const CmdCryptParam *key, const CmdControlParam *,
					 const ProtocalParam_7362Taveno *param,
					 const CmdSet *request, CmdSet *reply)
{
	if (!protocal_ || !param || !request || !reply)
		return COS_ARGUMENTBAD;
	// The lock covers the write and every read, so another thread's request cannot land between
	// them.
	std::lock_guard<std::mutex> lock(exchangeMutex_);
	_deviceContext ctx;
	COSRet ret = init_devctx(context, &ctx);
	if (ret != COS_OK)
		return ret;
	/* The framing takes the record by a mutable pointer but only reads it. */
	ProtocalParam_7362Taveno record(*param);

	/* Frames may carry PINs and keys in clear: wiped when freed. */
	cosapi::crypto::SecretBytes out(kRequestBufferSize);
	// On entry this is the buffer size. wrapCmd leaves the frame length in it.
	size_t outLength = out.size();
	ret = protocal_->wrapCmd(key, &record, request, out.data(), &outLength);
	if (ret != COS_OK)
		return ret;
	// Write-only mode with a zero-length answer buffer: the reply is fetched by the reads that
	// follow.
	ctx.mode = DEVIO_MODE_WRITE_ONLY;
	unsigned char none[1] = {};
	size_t noneLength = 0;
	DeviceIoRet io =
		DeviceIo_SendCmd_Ex(device, &ctx, out.data(), outLength, none, &noneLength);
	if (io != DEVIO_OK)
		return COSCommon_DeviceIoRetConvert(io);

	cosapi::crypto::SecretBytes in(kReplyBufferSize);
	// attempt starts at 1 and feeds the pause, so each retry waits one step longer than the
	// previous one.
	for (unsigned attempt = 1;; ++attempt) {
		ctx.mode = DEVIO_MODE_READ_ONLY;
		size_t inLength = in.size();
		io = DeviceIo_SendCmd_Ex(device, &ctx, nullptr, 0, in.data(), &inLength);
		if (io != DEVIO_OK)
			return COSCommon_DeviceIoRetConvert(io);
		if (inLength > in.size())
			return COS_RECEIVE_DATA_INVALID;
		// A reply that is too short or lacks the reply magic is traced and read again, just as a
		// busy answer is.
		if (inLength < kMagicLength || std::memcmp(in.data(), kRecvMagic, kMagicLength) != 0) {
			traceInvalidResponse(in.data(), inLength);
		} else {
			ret = protocal_->unwrapCmd(key, &record, in.data(), inLength, reply);
			if (ret != COS_DEV_BUSY)
				return ret;
		}
		if (attempt >= kMaxReadAttempts)
			return COS_DEV_TIMEOUT;
		CommUtil_Sleep(static_cast<int>(attempt));
	}
}

// Neither separate phase is offered: both always return NOT_SUPPORTED.
COSRet BaseAPIEx_7362Taveno::sendOutput(DevHandle *, const _cosDeviceContext *,
					const CmdCryptParam *, const CmdControlParam *,
					const ProtocalParam_7362Taveno *, const CmdSet *)
{
	return COS_NOT_SUPPORTED;
}

COSRet BaseAPIEx_7362Taveno::sendInput(DevHandle *, const _cosDeviceContext *,
				       const CmdCryptParam *, const CmdControlParam *,
				       const ProtocalParam_7362Taveno *, CmdSet *)
{
	return COS_NOT_SUPPORTED;
}
