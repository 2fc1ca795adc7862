/*
 * SPI key transport. sendOutput, under writeLock_, frames the request into requestBuffer_ and
 * writes it. sendInput, under readLock_, polls one byte at a time into replyBuffer_ until the
 * record's receive prefix has matched. It then reads a big-endian length field lengthWidth bytes
 * wide and the body it counts, and unframes everything from the prefix to the end of the body.
 * Separate locks let a write go out while another thread is polling. An optional pause follows
 * each successful read phase. input_header_search is a standalone prefix scan that the read phase
 * does not call.
 */
#include "COSAPI/CommandChannel/BaseAPIEx_SPIKey.h"

#include <algorithm>
#include <cstring>

#include "COSAPI/COSCommon.h"
#include "COSAPI/CommandChannel/CmdProtocal_SPIKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_SPIKey.h"
#include "COSAPI/CommandChannel/SPIKeyWire.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

using namespace cosapi::spikeywire;

namespace {

uint64_t nowMs()
{
	/* Monotonic: a wall clock set back must not stretch the time-out. */
	return cosapi::seam::clock().monotonicUs() / 1000;
}

// CommUtil_Sleep takes an int, so long waits are split into steps of at most 0x7FFFFFFF ms.
void sleepMs(uint64_t ms)
{
	while (ms > 0) {
		const uint64_t step = std::min<uint64_t>(ms, 0x7FFFFFFF);
		CommUtil_Sleep(static_cast<int>(step));
		ms -= step;
	}
}

} /* namespace */

// Delegates with no pause after reads.
BaseAPIEx_SPIKey::BaseAPIEx_SPIKey() : BaseAPIEx_SPIKey(0)
{
}

BaseAPIEx_SPIKey::BaseAPIEx_SPIKey(uint64_t postReadSleepMs)
	: requestBuffer_(kBufferSize), replyBuffer_(kBufferSize), postReadSleepMs_(postReadSleepMs)
{
	protocal_ = std::make_unique<CmdProtocal_SPIKey>();
	channelCrypt_.allocateBuffers();
}

BaseAPIEx_SPIKey::~BaseAPIEx_SPIKey() = default;

COSRet BaseAPIEx_SPIKey::sendOutput(DevHandle *device, const _cosDeviceContext *context,
				    const CmdCryptParam *key, const CmdControlParam *,
				    ProtocalParam_SPIKey *param, const CmdSet *request)
{
	std::lock_guard<std::recursive_mutex> lock(writeLock_);
	if (!protocal_)
		return COS_ARGUMENTBAD;
	_deviceContext ctx;
	COSRet ret = init_devctx(context, &ctx);
	if (ret != COS_OK)
		return ret;
	// length goes in as the buffer's capacity and comes back as the framed size.
	size_t length = requestBuffer_.size();
	ret = protocal_->wrapCmd(key, param, request, requestBuffer_.data(), &length);
	if (ret != COS_OK)
		return ret;
	ctx.mode = DEVIO_MODE_WRITE_ONLY;
	// The write-only transfer is given a one-byte dummy with a zero length for data-in.
	unsigned char none[1] = {};
	size_t noneLength = 0;
	const DeviceIoRet io = DeviceIo_SendCmd_Ex(device, &ctx, requestBuffer_.data(), length,
						   none, &noneLength);
	return io == DEVIO_OK ? COS_OK : COSCommon_DeviceIoRetConvert(io);
}

COSRet BaseAPIEx_SPIKey::readExactly(DevHandle *device, _deviceContext &ctx, size_t offset,
				     size_t count, size_t &received)
{
	// received goes in as count and comes back as the bytes delivered. A short read is not an
	// error here; each caller checks received itself.
	received = count;
	const DeviceIoRet io = DeviceIo_SendCmd_Ex(device, &ctx, nullptr, 0,
						   replyBuffer_.data() + offset, &received);
	if (io != DEVIO_OK)
		return COSCommon_DeviceIoRetConvert(io);
	return COS_OK;
}

COSRet BaseAPIEx_SPIKey::sendInput(DevHandle *device, const _cosDeviceContext *context,
				   const CmdCryptParam *key, const CmdControlParam *,
				   ProtocalParam_SPIKey *param, CmdSet *reply)
{
	// The start time is taken before the lock, so time spent waiting for readLock_ counts against
	// the time-out.
	const uint64_t start = nowMs();
	std::lock_guard<std::recursive_mutex> lock(readLock_);
	if (!protocal_ || !param || param->recvPrefix.empty())
		return COS_ARGUMENTBAD;
	const std::vector<unsigned char> &prefix = param->recvPrefix;
	const size_t width = static_cast<size_t>(param->lengthWidth);
	// The length field must be 1 to kMaxLengthWidth bytes wide, and the prefix plus that field
	// must fit the reply buffer; the body is checked later.
	if (width == 0 || width > kMaxLengthWidth || prefix.size() + width > replyBuffer_.size())
		return COS_ARGUMENTBAD;
	_deviceContext ctx;
	COSRet ret = init_devctx(context, &ctx);
	if (ret != COS_OK)
		return ret;
	ctx.mode = DEVIO_MODE_READ_ONLY;

	size_t matched = 0;
	bool idle = false;
	for (;;) {
		// A time-out of 0 means polling has no time limit.
		if (param->timeout != 0 && nowMs() - start > param->timeout)
			return COS_DEV_TIMEOUT;
		// Pauses before looking for a first prefix byte and after an empty read; while a prefix is
		// partly matched, bytes are read back to back.
		if (matched == 0 || idle)
			sleepMs(param->pollInterval);
		size_t received = 0;
		ret = readExactly(device, ctx, matched, 1, received);
		if (ret != COS_OK)
			return ret;
		/* A read that brought nothing: the key has no byte ready yet. */
		idle = received == 0;
		if (idle)
			continue;
		// A mismatch drops the partial match, and the search starts again at the first prefix
		// byte.
		if (replyBuffer_[matched] != prefix[matched]) {
			matched = 0;
			continue;
		}
		if (++matched < prefix.size())
			continue;

		ret = readExactly(device, ctx, matched, width, received);
		if (ret != COS_OK)
			return ret;
		if (received != width)
			return COS_RECEIVE_DATA_INVALID;
		uint64_t bodyLength = 0;
		// Big-endian: with width 2 and bytes 01 2C, bodyLength is 0x012C = 300.
		for (size_t i = 0; i < width; ++i)
			bodyLength = (bodyLength << 8) | replyBuffer_[matched + i];
		matched += width;
		/* The body must fit the reply buffer behind the header. */
		if (bodyLength > replyBuffer_.size() - matched)
			return COS_RECEIVE_DATA_INVALID;
		const size_t body = static_cast<size_t>(bodyLength);
		if (body > 0) {
			ret = readExactly(device, ctx, matched, body, received);
			if (ret != COS_OK)
				return ret;
			if (received != body)
				return COS_RECEIVE_DATA_INVALID;
		}
		// matched is now the whole frame length: for example, a 2-byte prefix, a 2-byte field and
		// a 300-byte body give 304.
		matched += body;
		break;
	}

	// The framing gets the frame starting at the prefix, not just the body.
	ret = protocal_->unwrapCmd(key, param, replyBuffer_.data(), matched, reply);
	if (ret != COS_OK)
		return ret;
	// The pause runs only after a successful unwrap; failures return at once.
	if (postReadSleepMs_ != 0)
		sleepMs(postReadSleepMs_);
	return COS_OK;
}

COSRet BaseAPIEx_SPIKey::sendCommand(DevHandle *device, const _cosDeviceContext *context,
				     const CmdCryptParam *key, const CmdControlParam *control,
				     ProtocalParam_SPIKey *param, const CmdSet *request,
				     CmdSet *reply)
{
	COSRet ret = sendOutput(device, context, key, control, param, request);
	if (ret != COS_OK)
		return ret;
	return sendInput(device, context, key, control, param, reply);
}

COSRet BaseAPIEx_SPIKey::input_header_search(const unsigned char *prefix, size_t prefixLength,
					     const unsigned char *data, size_t dataLength,
					     size_t *position, size_t *matchLength)
{
	if (!prefix || prefixLength == 0 || !data || !position || !matchLength)
		return COS_ARGUMENTBAD;
	// Near the end of the data, a partial prefix matches. With prefix AB CD and data 00 AB, the
	// result is position 1 and matchLength 1. Empty data finds nothing.
	for (size_t at = 0; at < dataLength; ++at) {
		const size_t compared = std::min(prefixLength, dataLength - at);
		if (std::memcmp(prefix, data + at, compared) == 0) {
			*position = at;
			*matchLength = compared;
			return COS_OK;
		}
	}
	return COS_DEV_DATA_NOT_FOUND;
}
