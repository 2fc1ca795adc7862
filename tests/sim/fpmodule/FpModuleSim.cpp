/*
 * Simulates the module end of the transport. sendCmd records every call as an FpTransfer and
 * routes writes either into the USB packet path, which strips tags and joins cascade chunks, or
 * into the serial byte stream, which strips wake bytes and finds frame sync; both paths decode
 * FpRequests. handleRequest picks a reply, and queueReply frames, encrypts, cuts and chunks it
 * into out_, which reads then drain. A single mutex guards all of this state; a held read waits on
 * readGate_ with the mutex released.
 */
#include "sim/fpmodule/FpModuleSim.h"

#include <algorithm>
#include <chrono>

#include "COSAPI/DeviceIo/CommUtility/Seams.h"

namespace cosapi {
namespace sim {

namespace {

// Bytes of the tag header ahead of the payload; the payload length sits big-endian at offsets 5
// and 6.
constexpr size_t kTagHeader = 7;
/* The vendor-class transport's autosuspend option. */
constexpr uint32_t kOptionAutosuspend = 8;
// Largest payload in one C1/C0 chunk of a cascaded reply.
constexpr size_t kChunkPayload = 53;

bool startsWith(const Bytes &bytes, const Bytes &prefix)
{
	return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

size_t be16At(const Bytes &bytes, size_t offset)
{
	// The caller must make sure offset + 1 is in range; the tag branch does this by requiring at
	// least kTagHeader bytes.
	return static_cast<size_t>(bytes[offset]) << 8 | bytes[offset + 1];
}

} /* namespace */

FpReply FpReply::ok(Bytes data)
{
	return withStatus(0x00, std::move(data));
}

FpReply FpReply::withStatus(uint8_t status, Bytes data)
{
	FpReply r;
	r.status = status;
	r.data = std::move(data);
	return r;
}

FpReply FpReply::apdu(Bytes data, uint16_t statusWord)
{
	FpReply r;
	// The status word is appended big-endian, so 0x9000 adds 90 00. Setting body makes queueReply
	// send these bytes instead of status plus data.
	data.push_back(static_cast<uint8_t>(statusWord >> 8));
	data.push_back(static_cast<uint8_t>(statusWord));
	r.body = std::move(data);
	return r;
}

FpReply FpReply::rawBytes(Bytes wire)
{
	FpReply r;
	r.kind = Kind::Raw;
	r.raw = std::move(wire);
	return r;
}

FpReply FpReply::silence()
{
	FpReply r;
	r.kind = Kind::Silence;
	return r;
}

FpReply FpReply::drop()
{
	FpReply r;
	r.kind = Kind::Drop;
	return r;
}

FpModuleSim::FpModuleSim(Link link) : link_(link)
{
}

void FpModuleSim::setChannelKey(const Bytes &key, const Bytes &iv)
{
	std::lock_guard<std::mutex> lock(mutex_);
	key_ = key;
	iv_ = iv;
}

void FpModuleSim::script(int command, std::vector<FpReply> replies)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// operator[] creates the queue on first use; new replies go behind any replies for that
	// command that have not been used yet.
	auto &queue = script_[command];
	for (auto &r : replies)
		queue.push_back(std::move(r));
}

void FpModuleSim::setHandler(std::function<FpReply(const FpRequest &)> handler)
{
	std::lock_guard<std::mutex> lock(mutex_);
	handler_ = std::move(handler);
}

void FpModuleSim::setDefaultReply(const FpReply &reply)
{
	std::lock_guard<std::mutex> lock(mutex_);
	defaultReply_ = reply;
}

void FpModuleSim::setCascadeReplies(bool on)
{
	std::lock_guard<std::mutex> lock(mutex_);
	cascadeReplies_ = on;
}

void FpModuleSim::setInterruptPacket(const Bytes &packet)
{
	std::lock_guard<std::mutex> lock(mutex_);
	interruptPacket_ = packet;
}

void FpModuleSim::failNextWrite(DeviceIoRet code)
{
	std::lock_guard<std::mutex> lock(mutex_);
	failWrite_ = code;
}

void FpModuleSim::dropReplies(bool on)
{
	std::lock_guard<std::mutex> lock(mutex_);
	dropReplies_ = on;
}

void FpModuleSim::holdReads(bool hold)
{
	{
		std::lock_guard<std::mutex> lock(mutex_);
		holdReads_ = hold;
	}
	// Notified after the mutex is released; held readers re-check holdReads_, and waitHeldReaders
	// re-checks its count.
	readGate_.notify_all();
}

bool FpModuleSim::waitHeldReaders(size_t count)
{
	std::unique_lock<std::mutex> lock(mutex_);
	return readGate_.wait_for(lock, std::chrono::seconds(5),
				  [&] { return heldReaders_ >= count; });
}

std::vector<FpTransfer> FpModuleSim::transfers() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return transfers_;
}

std::vector<FpRequest> FpModuleSim::requests() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return requests_;
}

size_t FpModuleSim::writes() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Counts only mode-1 calls, which includes bytes fed through feed; the USB combined
	// write-then-read call is not counted.
	return static_cast<size_t>(std::count_if(transfers_.begin(), transfers_.end(),
						 [](const FpTransfer &t) { return t.mode == 1; }));
}

std::vector<std::string> FpModuleSim::protocolErrors() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return errors_;
}

DeviceIoRet FpModuleSim::sendCmd(const _deviceContext *ctx, const uint8_t *in, size_t inLength,
				 uint8_t *out, size_t *outLength)
{
	std::unique_lock<std::mutex> lock(mutex_);
	FpTransfer t;
	// A null ctx records mode 0. On USB this takes the combined write-then-read path; on serial it
	// fails with DEVIO_ARGUMENTBAD.
	t.mode = ctx ? ctx->mode : 0;
	t.hasTimeout = ctx && ctx->hasTimeout;
	t.timeoutMs = ctx ? ctx->timeout : 0;
	t.atMs = seam::clock().nowMs();
	t.option = ctx ? ctx->option : 0;

	if (link_ == Link::Usb && t.option == kOptionAutosuspend) {
		// The context value carries a pointer to the idle time; a zero value leaves idleMs unset.
		// The call is recorded and reports success without touching rx_ or out_.
		const auto *idle =
			reinterpret_cast<const uint64_t *>(static_cast<uintptr_t>(ctx->value));
		if (idle)
			t.idleMs = *idle;
		transfers_.push_back(std::move(t));
		return DEVIO_OK;
	}
	if (t.mode == 1) {
		if (in)
			t.written.assign(in, in + inLength);
		t.result = writeLocked(ctx, in, inLength);
	} else if (t.mode == 2 || t.mode == 4) {
		t.readLength = outLength ? *outLength : 0;
		// The lock is passed in so that a held read can wait on readGate_ with the mutex released.
		t.result = readLocked(lock, t.mode, out, outLength, t.delivered);
	} else if (link_ == Link::Usb) {
		/* Write, then read, in one call. */
		if (in)
			t.written.assign(in, in + inLength);
		t.readLength = outLength ? *outLength : 0;
		t.result = writeLocked(ctx, in, inLength);
		// The read runs only if the write was taken; a failed write keeps its own error as the
		// result.
		if (t.result == DEVIO_OK)
			t.result = readLocked(lock, 2, out, outLength, t.delivered);
	} else {
		t.result = DEVIO_ARGUMENTBAD;
	}
	const DeviceIoRet result = t.result;
	transfers_.push_back(std::move(t));
	return result;
}

void FpModuleSim::feed(const uint8_t *data, size_t length)
{
	std::lock_guard<std::mutex> lock(mutex_);
	FpTransfer t;
	t.mode = 1;
	t.atMs = seam::clock().nowMs();
	t.written.assign(data, data + length);
	transfers_.push_back(t);
	rx_.insert(rx_.end(), data, data + length);
	// No context is passed, so requests decoded from fed bytes keep mode 0 and no timeout.
	takeSerialBytes(nullptr);
}

Bytes FpModuleSim::takeOutput()
{
	bool dropped = false;
	return takeOutput(dropped);
}

Bytes FpModuleSim::takeOutput(bool &dropped)
{
	std::lock_guard<std::mutex> lock(mutex_);
	dropped = false;
	// Dropped-connection entries carry no bytes; the flag reports whether any were queued, and the
	// rest are joined in order.
	for (const Outgoing &o : out_)
		dropped = dropped || o.drop;
	Bytes all;
	for (const Outgoing &o : out_)
		all.insert(all.end(), o.bytes.begin(), o.bytes.end());
	out_.clear();
	return all;
}

DeviceIoRet FpModuleSim::writeLocked(const _deviceContext *ctx, const uint8_t *in,
				     size_t inLength)
{
	if (!in && inLength)
		return DEVIO_ARGUMENTBAD;
	// This is a one-shot failure: it is cleared on use, and the bytes are recorded in the transfer
	// but never decoded.
	if (failWrite_) {
		const DeviceIoRet code = *failWrite_;
		failWrite_.reset();
		return code;
	}
	Bytes bytes(in, in + inLength);
	if (link_ == Link::Usb) {
		takeUsbPacket(bytes, ctx);
	} else {
		rx_.insert(rx_.end(), bytes.begin(), bytes.end());
		takeSerialBytes(ctx);
	}
	return DEVIO_OK;
}

DeviceIoRet FpModuleSim::readLocked(std::unique_lock<std::mutex> &lock, uint32_t mode,
				    uint8_t *out, size_t *outLength, Bytes &delivered)
{
	if (!out || !outLength)
		return DEVIO_ARGUMENTBAD;
	// While waiting, the mutex is released so that a test can call holdReads(false); heldReaders_
	// lets waitHeldReaders see how many readers are parked.
	if (holdReads_) {
		++heldReaders_;
		readGate_.notify_all();
		readGate_.wait(lock, [&] { return !holdReads_; });
		--heldReaders_;
	}

	if (link_ == Link::Usb) {
		Bytes packet;
		if (mode == 4) {
			// Every interrupt read delivers the same packet and leaves out_ untouched.
			packet = interruptPacket_;
		} else {
			// A silence reply queues nothing, so the read that follows it times out here.
			if (out_.empty())
				return DEVIO_TIMEOUT;
			Outgoing next = std::move(out_.front());
			out_.pop_front();
			if (next.drop)
				return DEVIO_COMMUNICATE_FAIL;
			packet = std::move(next.bytes);
		}
		// The packet has already been popped from out_, so a retry with a larger buffer gets the
		// next reply, not this one.
		if (packet.size() > *outLength) {
			*outLength = packet.size();
			return DEVIO_BUFFER_TOO_SMALL;
		}
		std::copy(packet.begin(), packet.end(), out);
		*outLength = packet.size();
		delivered = packet;
		return DEVIO_OK;
	}

	/* Serial: exactly the asked number of bytes, or a time-out that loses
	 * what did arrive. */
	if (mode != 2)
		return DEVIO_ARGUMENTBAD;
	const size_t need = *outLength;
	Bytes got;
	// Gathers bytes across queued replies and may split one; for example, a need of 10 with 6 and
	// 8 bytes queued takes all 6, then 4 of the 8, leaving 4 queued.
	while (got.size() < need && !out_.empty()) {
		Outgoing &front = out_.front();
		if (front.drop) {
			out_.pop_front();
			return DEVIO_COMMUNICATE_FAIL;
		}
		const size_t take = std::min(need - got.size(), front.bytes.size());
		got.insert(got.end(), front.bytes.begin(), front.bytes.begin() + static_cast<long>(take));
		front.bytes.erase(front.bytes.begin(), front.bytes.begin() + static_cast<long>(take));
		if (front.bytes.empty())
			out_.pop_front();
	}
	if (got.size() < need)
		return DEVIO_TIMEOUT;
	std::copy(got.begin(), got.end(), out);
	delivered = got;
	return DEVIO_OK;
}

void FpModuleSim::takeUsbPacket(const Bytes &packet, const _deviceContext *ctx)
{
	FpRequest r;
	if (ctx) {
		r.mode = ctx->mode;
		r.hasTimeout = ctx->hasTimeout;
		r.timeoutMs = ctx->timeout;
	}
	// A C1 tag marks a chunk with more to follow, and C0 marks the last chunk; a packet shorter
	// than the header falls into the untagged branch.
	const bool more = startsWith(packet, FpSimCodec::tag(0xC1));
	const bool last = startsWith(packet, FpSimCodec::tag(0xC0));
	if ((more || last) && packet.size() >= kTagHeader) {
		const Bytes payload(packet.begin() + kTagHeader, packet.end());
		// A length mismatch is logged, but the payload is still used as received.
		if (be16At(packet, 5) != payload.size())
			errors_.push_back("tag length field does not match the transfer");
		pendingChunks_.insert(pendingChunks_.end(), payload.begin(), payload.end());
		++pendingChunkCount_;
		if (more)
			return;
		r.tagged = true;
		r.chunks = pendingChunkCount_;
		// wire is rebuilt from the joined payload, so it does not depend on how the request was
		// chunked.
		r.wire = FpSimCodec::tagged(pendingChunks_);
		r.body = pendingChunks_;
		pendingChunks_.clear();
		pendingChunkCount_ = 0;
	} else {
		if (pendingChunkCount_)
			errors_.push_back("untagged transfer inside a cascade request");
		r.chunks = 1;
		r.wire = packet;
		r.body = packet;
	}

	// Only a body that parses as exactly one frame, with no bytes after it, counts as a module
	// frame; anything else stays raw and is scripted under kRaw.
	if (auto f = FpSimCodec::parseFrame(r.body); f && f->size == r.body.size()) {
		r.moduleFrame = true;
		r.crcOk = f->crcOk;
		r.encrypted = f->flag & 1;
		if (r.encrypted) {
			auto plain = FpSimCodec::sm4Decrypt(key_, iv_, f->body);
			if (!plain)
				errors_.push_back("request body does not decrypt");
			// When decryption fails, the body is left empty, so command reads 0.
			r.body = plain.value_or(Bytes());
		} else {
			r.body = f->body;
		}
		r.command = r.body.empty() ? 0 : r.body[0];
		if (!r.crcOk)
			errors_.push_back("request CRC wrong");
	}
	handleRequest(std::move(r));
}

void FpModuleSim::takeSerialBytes(const _deviceContext *ctx)
{
	// Loops so that one write holding several frames yields several requests, in order.
	for (;;) {
		size_t wake = 0;
		while (wake < rx_.size() && rx_[wake] == 0xFF)
			++wake;
		if (wake) {
			rx_.erase(rx_.begin(), rx_.begin() + static_cast<long>(wake));
			// Two or more FF bytes mark a wake prefix, and a single FF does not; the flag carries
			// over to the next request even when that request arrives in a later write.
			rxWake_ = wake >= 2;
		}
		if (rx_.empty())
			return;

		FpRequest r;
		if (ctx) {
			r.mode = ctx->mode;
			r.hasTimeout = ctx->hasTimeout;
			r.timeoutMs = ctx->timeout;
		}
		r.wakePrefix = rxWake_;
		r.chunks = 1;
		const bool sync = rx_.size() >= 4 && rx_[0] == 0xEF && rx_[1] == 0x01 &&
				  rx_[2] == 0xFF && rx_[3] == 0xFF;
		// A buffer that starts with EF but has fewer than 4 bytes may be the start of a sync
		// sequence, so it is kept; any other non-sync start is taken whole as one raw request.
		if (!sync && !(rx_[0] == 0xEF && rx_.size() < 4)) {
			/* Not a frame: the whole write is one raw request. */
			r.wire = rx_;
			r.body = rx_;
			rx_.clear();
			rxWake_ = false;
			handleRequest(std::move(r));
			return;
		}
		auto f = FpSimCodec::parseFrame(rx_);
		// An incomplete frame stays in rx_ until a later write or feed completes it.
		if (!f)
			return; /* wait for the rest */
		r.wire.assign(rx_.begin(), rx_.begin() + static_cast<long>(f->size));
		rx_.erase(rx_.begin(), rx_.begin() + static_cast<long>(f->size));
		rxWake_ = false;
		r.moduleFrame = true;
		r.crcOk = f->crcOk;
		r.encrypted = f->flag & 1;
		if (r.encrypted) {
			auto plain = FpSimCodec::sm4Decrypt(key_, iv_, f->body);
			if (!plain)
				errors_.push_back("request body does not decrypt");
			r.body = plain.value_or(Bytes());
		} else {
			r.body = f->body;
		}
		r.command = r.body.empty() ? 0 : r.body[0];
		if (!r.crcOk)
			errors_.push_back("request CRC wrong");
		handleRequest(std::move(r));
	}
}

void FpModuleSim::handleRequest(FpRequest request)
{
	requests_.push_back(request);
	const FpReply reply = chooseReply(request);
	queueReply(request, reply);
	// The extra replies are queued against the same request, so they are framed and encrypted as
	// the first one is.
	for (const FpReply &more : reply.then)
		queueReply(request, more);
	// The key is switched only after queueing, so this reply still goes out under the old key and
	// IV.
	if (reply.nextKey)
		key_ = *reply.nextKey;
	if (reply.nextIv)
		iv_ = *reply.nextIv;
}

FpReply FpModuleSim::chooseReply(const FpRequest &request)
{
	/* A module answers a frame whose CRC fails with its CRC-error status. */
	if (request.moduleFrame && !request.crcOk)
		return FpReply::withStatus(0xFF);
	if (dropReplies_)
		return FpReply::drop();
	// kRaw (0x100) lies outside the byte range, so it never collides with a command byte.
	const int key = request.moduleFrame ? request.command : kRaw;
	auto it = script_.find(key);
	if (it != script_.end() && !it->second.empty()) {
		FpReply r = std::move(it->second.front());
		it->second.pop_front();
		return r;
	}
	if (handler_)
		return handler_(request);
	return defaultReply_;
}

void FpModuleSim::queueReply(const FpRequest &request, const FpReply &reply)
{
	auto cut = [&](Bytes bytes) {
		if (reply.cutTo && *reply.cutTo < bytes.size())
			bytes.resize(*reply.cutTo);
		return bytes;
	};
	auto push = [&](Bytes bytes) { out_.push_back(Outgoing{ std::move(bytes), false }); };

	switch (reply.kind) {
	case FpReply::Kind::Silence:
		return;
	case FpReply::Kind::Drop:
		out_.push_back(Outgoing{ {}, true });
		return;
	case FpReply::Kind::Raw: {
		Bytes bytes = reply.noise;
		// Noise is prepended on either link, and cutTo shortens only the raw bytes, not the noise.
		const Bytes raw = cut(reply.raw);
		bytes.insert(bytes.end(), raw.begin(), raw.end());
		push(std::move(bytes));
		return;
	}
	case FpReply::Kind::Frame:
		break;
	}

	// Without an explicit body, the status byte comes first and the data follows; for example,
	// withStatus(0xE6, {1, 2}) gives E6 01 02.
	Bytes body = reply.body ? *reply.body : Bytes{ reply.status };
	if (!reply.body)
		body.insert(body.end(), reply.data.begin(), reply.data.end());

	Bytes payload;
	if (request.moduleFrame) {
		const bool encrypt = reply.cipher == FpReply::Cipher::Encrypted ||
				     (reply.cipher == FpReply::Cipher::AsRequest && request.encrypted);
		uint8_t flag = 0;
		if (encrypt) {
			if (auto enc = FpSimCodec::sm4Encrypt(key_, iv_, body)) {
				body = *enc;
				flag = 1;
			} else {
				// The reply then goes out plain, with flag 0.
				errors_.push_back("no channel key to encrypt the reply");
			}
		}
		payload = FpSimCodec::frame(body, flag);
		if (reply.badCrc)
			payload.back() ^= 0x5A;
	} else {
		payload = body;
	}

	// On serial, cutTo shortens the frame but not the noise in front of it.
	if (link_ == Link::Serial) {
		Bytes bytes = reply.noise;
		const Bytes wire = cut(payload);
		bytes.insert(bytes.end(), wire.begin(), wire.end());
		push(std::move(bytes));
		return;
	}
	// A request that arrived without a tag is answered with the bare payload.
	if (!request.tagged) {
		push(cut(payload));
		return;
	}
	if (!cascadeReplies_) {
		push(cut(FpSimCodec::tagged(payload)));
		return;
	}
	size_t offset = 0;
	// Only the final chunk is cut; for example, a 120-byte payload goes out as 53 (C1), 53 (C1)
	// and then 14 (C0).
	while (payload.size() - offset > kChunkPayload) {
		push(FpSimCodec::tagged(Bytes(payload.begin() + static_cast<long>(offset),
					      payload.begin() + static_cast<long>(offset + kChunkPayload)),
					0xC1));
		offset += kChunkPayload;
	}
	push(cut(FpSimCodec::tagged(Bytes(payload.begin() + static_cast<long>(offset), payload.end()),
				    0xC0)));
}

} /* namespace sim */
} /* namespace cosapi */
