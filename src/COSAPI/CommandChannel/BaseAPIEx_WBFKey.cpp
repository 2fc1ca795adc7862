/*
 * Sends framed requests to a USB key over a vendor-class transport and reads its replies. In
 * cascade mode both directions are split into tagged chunks. Each request is framed once within
 * one exchange buffer. writeWrapped then sends it whole, or as chunks with more-tags and a
 * last-tag, through writeTransfers, which holds the write lock and applies the record's delay. The
 * read side holds the read lock, can wait on an interrupt transfer first, and reads bulk data into
 * the leased receive buffer. In cascade mode it joins the chunks back into one last-tagged frame
 * before unwrapCmd. cascade_ and waitInterrupt_ pick the path on both sides, and writeSleepMs_
 * adds a pause after each write and each good read.
 */
#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"

#include <algorithm>
#include <climits>

#include "COSAPI/COSCommon.h"
#include "COSAPI/CommandChannel/CmdProtocal_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSet.h"
#include "COSAPI/CommandChannel/FPModuleWire.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

using namespace cosapi::fpwire;
using Bytes = std::vector<unsigned char>;
/* Request bytes on their way out: wiped when they go. */
using Wire = cosapi::crypto::SecretBytes;

namespace {

/* Transfer modes of the vendor-class USB transport. */
constexpr uint32_t kModeWrite = 1;
// A bulk read fetches reply data, and an interrupt read is used only to wait until the device
// signals.
constexpr uint32_t kModeBulkRead = 2;
constexpr uint32_t kModeInterruptRead = 4;

/* A joined cascade reply must fit the tagged frame's 16-bit length; the
 * chunk count is bounded too, so a device sending empty chunks forever
 * cannot hold the reader. */
constexpr size_t kMaxJoinedPayload = kMaxField16;
// One more chunk than the largest payload allows for empty chunks, so a device that keeps sending
// tags ends with an error instead of a loop that never stops.
constexpr size_t kMaxCascadeChunks = kMaxField16 + 1;

// A chunk tag is the shared tag letters followed by one byte that marks more chunks or the last
// one.
Bytes tag(unsigned char last)
{
	Bytes t(kTagLetters, kTagLetters + sizeof(kTagLetters));
	t.push_back(last);
	return t;
}

// Data shorter than the prefix never matches, so short transfers are not read past their end.
bool startsWith(const Bytes &prefix, const unsigned char *data, size_t length)
{
	return length >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data);
}

/* Where an empty request or reply points: the transport and the framing
 * take a null pointer as a missing argument. */
const unsigned char kNothing = 0;

// Zero skips the sleep, and longer waits are clamped to INT_MAX so the int conversion cannot
// overflow.
void sleepMs(uint64_t ms)
{
	if (ms)
		CommUtil_Sleep(static_cast<int>(std::min<uint64_t>(ms, INT_MAX)));
}

} /* namespace */

// The default adds no pause after writes or reads.
BaseAPIEx_WBFKey::BaseAPIEx_WBFKey() : BaseAPIEx_WBFKey(0)
{
}

BaseAPIEx_WBFKey::BaseAPIEx_WBFKey(uint64_t writeSleepMs)
	: receive_(kExchangeBufferSize), writeSleepMs_(writeSleepMs)
{
	protocal_ = std::make_unique<CmdProtocal_WBFKey>();
	// Both tags carry a length of kTagLengthWidth bytes, and chunks are cut at
	// kCascadeChunkPayload bytes of payload.
	cascadeConfig_.moreTag = tag(kTagMore);
	cascadeConfig_.moreLengthWidth = kTagLengthWidth;
	cascadeConfig_.lastTag = tag(kTagLast);
	cascadeConfig_.lastLengthWidth = kTagLengthWidth;
	cascadeConfig_.largestChunk = kCascadeChunkPayload;
	channelCrypt_.allocateBuffers();
}

BaseAPIEx_WBFKey::~BaseAPIEx_WBFKey() = default;

COSRet BaseAPIEx_WBFKey::wrap(const CmdCryptParam *key, ProtocalParam_WBFKey *param,
			      const CmdSet *request, Wire &wrapped)
{
	/* Requests are framed within one exchange buffer. */
	return protocal_->wrapBounded(key, param, request, kExchangeBufferSize, wrapped);
}

// bytes holds all transfers back to back, and lengths[i] gives the size of the i-th one. Each one
// goes out as its own write, and the first failure stops the rest.
COSRet BaseAPIEx_WBFKey::writeTransfers(DevHandle *device, _deviceContext &ctx,
					const unsigned char *bytes, const size_t *lengths,
					size_t count, const ProtocalParam_WBFKey *param)
{
	// The lock covers every chunk of one request and the pause after it, so chunks from two
	// writers cannot interleave.
	std::lock_guard<std::recursive_mutex> lock(writeLock_);
	ctx.mode = kModeWrite;
	for (size_t i = 0; i < count; ++i) {
		DeviceIoRet io = DeviceIo_SendCmd_Ex(device, &ctx, bytes, lengths[i], nullptr, nullptr);
		if (io != DEVIO_OK)
			return COSCommon_DeviceIoRetConvert(io);
		bytes += lengths[i];
	}
	/* The device needs this pause before anyone else writes. */
	if (param && param->delayAfterWrite > 0)
		sleepMs(static_cast<uint64_t>(param->delayAfterWrite));
	// Returns COS_OK once every transfer has been written and any requested delay has passed.
	return COS_OK;
}

COSRet BaseAPIEx_WBFKey::writeWrapped(DevHandle *device, const _cosDeviceContext *context,
				      const Wire &wrapped, const ProtocalParam_WBFKey *param)
{
	_deviceContext ctx;
	COSRet ret = init_devctx(context, &ctx);
	if (ret != COS_OK)
		return ret;

	const size_t length = wrapped.size();
	// Without cascade, the framed request goes out as a single transfer.
	if (!cascade_) {
		/* An empty request still goes out as one (zero-length) write. */
		ret = writeTransfers(device, ctx, length ? wrapped.data() : &kNothing, &length, 1,
				     param);
	} else {
		const CascadeConfig &cfg = cascadeConfig_;
		// The header of a chunk is a tag plus its two-byte length, and framed data shorter than
		// that is refused.
		const size_t header = cfg.moreTag.size() + cfg.lastLengthWidth;
		if (length < header)
			return COS_ARGUMENTBAD;
		/* The chunks carry their own tags: drop the frame's tag and length,
		 * but only when they are there (lock packets and raw bytes have none). */
		size_t start = 0;
		cosapi::ByteReader r(wrapped.data(), length);
		uint16_t tagged = 0;
		// The frame's own tag and length are dropped only when it begins with the last-tag and the
		// length equals the bytes that follow. Anything else is cut into chunks whole.
		if (startsWith(cfg.lastTag, wrapped.data(), length) && r.skip(cfg.lastTag.size()) &&
		    r.be16(tagged) && tagged == r.remaining())
			start = header;
		/* All chunks behind each other, each one transfer. */
		Wire chunks;
		std::vector<size_t> lengths;
		// Room is reserved for the payload plus one header for each chunk it may need.
		chunks.reserve(length + (length / cfg.largestChunk + 1) * header);
		size_t offset = start;
		// Each chunk is its tag, a big-endian 16-bit length, and the next n bytes from offset. Its
		// full size is recorded as one transfer.
		auto chunk = [&](const Bytes &chunkTag, size_t n) {
			const size_t before = chunks.size();
			chunks.insert(chunks.end(), chunkTag.begin(), chunkTag.end());
			chunks.push_back(static_cast<unsigned char>(n >> 8));
			chunks.push_back(static_cast<unsigned char>(n));
			chunks.insert(chunks.end(), wrapped.begin() + offset,
				      wrapped.begin() + offset + n);
			offset += n;
			lengths.push_back(chunks.size() - before);
		};
		// Take a largest chunk of 100 with 250 payload bytes left. This gives two more-chunks of
		// 100 and then a last-chunk of 50. Exactly 100 left would go as a single last-chunk, and
		// nothing left would go as an empty last-chunk.
		while (length - offset > cfg.largestChunk)
			chunk(cfg.moreTag, cfg.largestChunk);
		chunk(cfg.lastTag, length - offset);
		ret = writeTransfers(device, ctx, chunks.data(), lengths.data(), lengths.size(),
				     param);
	}
	if (ret != COS_OK)
		return ret;
	// This pause follows every successful write, in either mode.
	sleepMs(writeSleepMs_);
	return COS_OK;
}

COSRet BaseAPIEx_WBFKey::sendOutput(DevHandle *device, const _cosDeviceContext *context,
				    const CmdCryptParam *key, const CmdControlParam *,
				    ProtocalParam_WBFKey *param, const CmdSet *request)
{
	if (!protocal_)
		return COS_ARGUMENTBAD;
	_deviceContext ctx;
	COSRet ret = init_devctx(context, &ctx);
	if (ret != COS_OK)
		return ret;
	Wire wrapped;
	// Framing happens before any transfer, so a request that cannot be framed sends nothing.
	ret = wrap(key, param, request, wrapped);
	if (ret != COS_OK)
		return ret;
	return writeWrapped(device, context, wrapped, param);
}

// The interrupt read uses the same lease as a scratch buffer; its data and length are dropped, and
// only its success counts.
COSRet BaseAPIEx_WBFKey::readInterrupt(DevHandle *device, _deviceContext &ctx,
				       const ReceiveBuffer::Lease &buffer)
{
	ctx.mode = kModeInterruptRead;
	size_t length = buffer.size();
	DeviceIoRet io = DeviceIo_SendCmd_Ex(device, &ctx, nullptr, 0, buffer.data(), &length);
	return io == DEVIO_OK ? COS_OK : COSCommon_DeviceIoRetConvert(io);
}

// The result is rebuilt as one last-tagged frame: a placeholder length is written first, the
// payloads are appended in order, and the real length is patched in when the last chunk arrives.
COSRet BaseAPIEx_WBFKey::readCascade(DevHandle *device, _deviceContext &ctx,
				     const ReceiveBuffer::Lease &received, Bytes &joined)
{
	const CascadeConfig &cfg = cascadeConfig_;
	const size_t header = cfg.lastTag.size() + cfg.lastLengthWidth;
	joined = cfg.lastTag;
	joined.resize(header, 0);

	const unsigned char *buffer = received.data();
	COSRet ret;
	// With waitInterrupt_ set, each chunk is read only after an interrupt transfer has succeeded.
	if (waitInterrupt_ && (ret = readInterrupt(device, ctx, received)) != COS_OK)
		return ret;

	for (size_t chunks = 0; chunks < kMaxCascadeChunks; ++chunks) {
		ctx.mode = kModeBulkRead;
		size_t length = received.size();
		DeviceIoRet io = DeviceIo_SendCmd_Ex(device, &ctx, nullptr, 0, received.data(),
						     &length);
		if (io != DEVIO_OK)
			return COSCommon_DeviceIoRetConvert(io);
		// An empty bulk read returns COS_ARGUMENTBAD.
		if (length == 0)
			return COS_ARGUMENTBAD;
		if (length > received.size())
			return COS_RECEIVE_DATA_INVALID;

		// The more-tag is tested first, so a chunk counts as last only when it does not start with
		// the more-tag.
		const bool more = startsWith(cfg.moreTag, buffer, length);
		const bool last = !more && startsWith(cfg.lastTag, buffer, length);
		if (!more && !last)
			return COS_RECEIVE_DATA_INVALID;
		const size_t chunkHeader = (more ? cfg.moreTag.size() + cfg.moreLengthWidth : header);
		cosapi::ByteReader r(buffer, length);
		const unsigned char *payload = nullptr;
		if (!r.skip(chunkHeader) || !r.view(r.remaining(), payload))
			return COS_RECEIVE_DATA_INVALID;
		const size_t payloadLength = length - chunkHeader;
		// The joined payload is capped at 16 bits because its length has to fit the frame's length
		// field.
		if (joined.size() - header + payloadLength > kMaxJoinedPayload)
			return COS_BUFFER_TOO_SMALL;
		joined.insert(joined.end(), payload, payload + payloadLength);

		if (last) {
			const size_t total = joined.size() - header;
			// If payloads of 300 and 20 bytes arrive, the total is 320 (0x0140), so the length
			// bytes become 0x01 and 0x40, big-endian.
			joined[cfg.lastTag.size()] = static_cast<unsigned char>(total >> 8);
			joined[cfg.lastTag.size() + 1] = static_cast<unsigned char>(total);
			return COS_OK;
		}
		// The device signals again before each further chunk.
		if (waitInterrupt_ && (ret = readInterrupt(device, ctx, received)) != COS_OK)
			return ret;
	}
	// Getting here means kMaxCascadeChunks chunks arrived without a last-tag.
	return COS_RECEIVE_DATA_INVALID;
}

COSRet BaseAPIEx_WBFKey::sendInput(DevHandle *device, const _cosDeviceContext *context,
				   const CmdCryptParam *key, const CmdControlParam *,
				   ProtocalParam_WBFKey *param, CmdSet *reply)
{
	if (!protocal_)
		return COS_ARGUMENTBAD;
	_deviceContext ctx;
	COSRet ret = init_devctx(context, &ctx);
	if (ret != COS_OK)
		return ret;

	ret = readAndUnwrap(device, ctx, key, param, reply);
	// A good read is followed by the same pause as a write; a failed read returns at once.
	if (ret == COS_OK)
		sleepMs(writeSleepMs_);
	return ret;
}

COSRet BaseAPIEx_WBFKey::readAndUnwrap(DevHandle *device, _deviceContext &ctx,
				       const CmdCryptParam *key, ProtocalParam_WBFKey *param,
				       CmdSet *reply)
{
	// The read lock covers the lease and every transfer of one reply, including the cascade
	// chunks.
	std::lock_guard<std::recursive_mutex> lock(readLock_);
	const ReceiveBuffer::Lease buffer = receive_.lease();
	if (!buffer.data())
		return COS_HOST_MEMORY;
	COSRet ret;
	if (cascade_) {
		Bytes joined;
		ret = readCascade(device, ctx, buffer, joined);
		if (ret != COS_OK)
			return ret;
		// The joined frame is unwrapped from its own vector instead of from the receive buffer.
		return protocal_->unwrapCmd(key, param, joined.data(), joined.size(), reply);
	}
	if (waitInterrupt_ && (ret = readInterrupt(device, ctx, buffer)) != COS_OK)
		return ret;
	ctx.mode = kModeBulkRead;
	size_t length = buffer.size();
	DeviceIoRet io = DeviceIo_SendCmd_Ex(device, &ctx, nullptr, 0, buffer.data(), &length);
	if (io != DEVIO_OK)
		return COSCommon_DeviceIoRetConvert(io);
	// A reported length bigger than the lease is refused before any byte is unwrapped.
	if (length > buffer.size())
		return COS_RECEIVE_DATA_INVALID;
	/* Unwrapped where it landed: only this reply's bytes are read. */
	return protocal_->unwrapCmd(key, param, length ? buffer.data() : &kNothing, length, reply);
}

COSRet BaseAPIEx_WBFKey::sendCommand(DevHandle *device, const _cosDeviceContext *context,
				     const CmdCryptParam *key, const CmdControlParam *control,
				     ProtocalParam_WBFKey *param, const CmdSet *request,
				     CmdSet *reply)
{
	if (!protocal_)
		return COS_ARGUMENTBAD;
	_deviceContext ctx;
	COSRet ret = init_devctx(context, &ctx);
	if (ret != COS_OK)
		return ret;

	/* Framed once: a request that cannot be framed is refused before
	 * anything is sent, and every attempt resends the same bytes (the
	 * framing is deterministic, the channel IV fixed). */
	Wire wrapped;
	ret = wrap(key, param, request, wrapped);
	if (ret != COS_OK)
		return ret;

	// Only COS_COMMUNICATE_FAIL from the read phase causes a resend of the same framed bytes, for
	// at most kMaxAttempts writes in all. A failed write returns at once.
	for (int attempt = 1;; ++attempt) {
		ret = writeWrapped(device, context, wrapped, param);
		if (ret != COS_OK)
			return ret;
		// sendInput sets up its own device context and pauses after a good read, so each attempt
		// ends the same way a separate read phase would.
		ret = sendInput(device, context, key, control, param, reply);
		if (ret == COS_COMMUNICATE_FAIL && attempt < kMaxAttempts)
			continue;
		return ret;
	}
}
