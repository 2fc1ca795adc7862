/*
 * Simulates the device side of a fingerprint module's boot loader for tests. sendCmd routes each
 * transfer by the context's mode: a write turns one tagged request into a queued reply, and a
 * later bulk read pops that reply in order. Writes are numbered from zero so that a scripted
 * LoaderFault can replace or shorten the normal answer once. The text loader records command
 * lines, while the block loader parses APDUs, moves through Waiting, Receiving, Ended and
 * Finished, and joins blocks into an image. All state sits behind one mutex, so tests can read the
 * records while a transport thread drives the simulator.
 */
#include "sim/fploader/FpLoaderSim.h"

#include <algorithm>

#include "COSAPI/DeviceIo/CommUtility/Seams.h"

namespace cosapi {
namespace sim {

namespace {

// Values of the context's mode field that sendCmd accepts; any other mode is logged as a protocol
// error and refused.
constexpr uint32_t kModeWrite = 1;
constexpr uint32_t kModeBulkRead = 2;
// Length of the tag prefix on a transfer; its bytes at offsets 5 and 6 carry the payload length,
// high byte first.
constexpr size_t kTagHeader = 7;
// Image bytes per block; a block APDU carries these plus a two-byte sum, so its Lc must be 4098.
constexpr size_t kBlock = 4096;

// Status words the block loader answers with; the text loader answers with the one-byte statuses
// below instead.
constexpr uint16_t kSwOk = 0x9000;
constexpr uint16_t kSwWrongLength = 0x6700;
constexpr uint16_t kSwOutOfOrder = 0x6985;
constexpr uint16_t kSwBadSum = 0x6A80;
constexpr uint16_t kSwUnknown = 0x6D00;

constexpr uint8_t kStatusOk = 0x00;
constexpr uint8_t kStatusCrcError = 0xFF;

// Reads a big-endian 16-bit value; at() throws std::out_of_range if offset+1 is past the end, so
// callers check sizes first.
size_t be16At(const Bytes &bytes, size_t offset)
{
	return static_cast<size_t>(bytes.at(offset)) << 8 | bytes.at(offset + 1);
}

} /* namespace */

// Each factory sets only the fields its kind uses and leaves the rest at the struct's defaults.
LoaderFault LoaderFault::withStatus(uint16_t status, Bytes data)
{
	LoaderFault f;
	f.kind = Kind::Status;
	f.status = status;
	f.data = std::move(data);
	return f;
}

LoaderFault LoaderFault::silence()
{
	LoaderFault f;
	f.kind = Kind::Silence;
	return f;
}

LoaderFault LoaderFault::drop()
{
	LoaderFault f;
	f.kind = Kind::Drop;
	return f;
}

LoaderFault LoaderFault::rawReply(Bytes wire)
{
	LoaderFault f;
	f.kind = Kind::Raw;
	f.raw = std::move(wire);
	return f;
}

LoaderFault LoaderFault::cut(size_t length)
{
	LoaderFault f;
	f.kind = Kind::Cut;
	f.cutTo = length;
	return f;
}

LoaderFault LoaderFault::failWrite(DeviceIoRet code)
{
	LoaderFault f;
	f.kind = Kind::FailWrite;
	f.writeError = code;
	return f;
}

// Starts with a serial number and feature bytes so that 0x30 and 0x31 have an answer before a test
// sets its own.
FpLoaderSim::FpLoaderSim(Kind kind)
	: kind_(kind),
	  serial_({ 'K', 'V', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9' }),
	  feature_({ 0x78, 0x56, 0x34, 0x12 })
{
}

// Keyed by write number, so a second fault for the same number replaces the first; write removes
// the entry once it is used.
void FpLoaderSim::faultAt(size_t request, LoaderFault fault)
{
	std::lock_guard<std::mutex> lock(mutex_);
	faults_[request] = std::move(fault);
}

void FpLoaderSim::setSerialNumber(const Bytes &serial)
{
	std::lock_guard<std::mutex> lock(mutex_);
	serial_ = serial;
}

void FpLoaderSim::setFeatureBytes(const Bytes &feature)
{
	std::lock_guard<std::mutex> lock(mutex_);
	feature_ = feature;
}

std::vector<LoaderTransfer> FpLoaderSim::transfers() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return transfers_;
}

std::vector<LoaderRequest> FpLoaderSim::requests() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return requests_;
}

std::vector<Bytes> FpLoaderSim::lines() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return lines_;
}

Bytes FpLoaderSim::image() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return image_;
}

std::vector<uint16_t> FpLoaderSim::blockSums() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return sums_;
}

FpLoaderSim::State FpLoaderSim::state() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return state_;
}

bool FpLoaderSim::erased() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return erased_;
}

std::vector<std::string> FpLoaderSim::protocolErrors() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return errors_;
}

// Records every transfer, refused or failing ones included, with the clock seam's time; a null
// context counts as mode 0 and is refused.
DeviceIoRet FpLoaderSim::sendCmd(const _deviceContext *ctx, const uint8_t *in, size_t inLength,
				 uint8_t *out, size_t *outLength)
{
	std::lock_guard<std::mutex> lock(mutex_);
	LoaderTransfer t;
	t.mode = ctx ? ctx->mode : 0;
	t.atMs = seam::clock().nowMs();
	if (t.mode == kModeWrite) {
		if (in)
			t.written.assign(in, in + inLength);
		t.result = write(in, inLength);
	} else if (t.mode == kModeBulkRead) {
		t.result = read(out, outLength, t.delivered);
	} else {
		errors_.push_back("transfer mode the loader does not use");
		t.result = DEVIO_ARGUMENTBAD;
	}
	const DeviceIoRet result = t.result;
	transfers_.push_back(std::move(t));
	return result;
}

// Turns one write into one queued reply, or none for Silence and FailWrite, so reads pair with
// writes in order.
DeviceIoRet FpLoaderSim::write(const uint8_t *in, size_t inLength)
{
	// A null buffer with a length is refused before the write is numbered, so it does not shift
	// later fault numbers.
	if (!in && inLength)
		return DEVIO_ARGUMENTBAD;
	// Numbered before the fault lookup, so a FailWrite uses up its number and the next write gets
	// the following one.
	const size_t number = writeAttempts_++;
	LoaderFault fault;
	bool faulted = false;
	if (auto it = faults_.find(number); it != faults_.end()) {
		fault = it->second;
		faulted = true;
		// Faults are one-shot: the entry is removed as soon as it is hit.
		faults_.erase(it);
		if (fault.kind == LoaderFault::Kind::FailWrite)
			return fault.writeError;
	}

	const Bytes packet(in, in + inLength);
	LoaderRequest request;
	const Bytes tag = FpSimCodec::tag(0xC0);
	// The payload is split off only when the full tag matches; a shorter or untagged transfer is
	// logged and handled as if the whole transfer were the payload.
	if (packet.size() >= kTagHeader && std::equal(tag.begin(), tag.end(), packet.begin())) {
		request.tagged = true;
		request.payload.assign(packet.begin() + kTagHeader, packet.end());
		// Example: a 10-byte APDU behind the tag needs 00 0A at offsets 5 and 6; a mismatch is
		// only logged and the request is still handled.
		if (be16At(packet, 5) != request.payload.size())
			errors_.push_back("tag length field does not match the transfer");
	} else {
		errors_.push_back("request without the tag");
		request.payload = packet;
	}
	request.faulted = faulted;

	Bytes payload;
	// Only an unfaulted request or a Cut runs the normal handler, so other faults leave the state,
	// image and lines untouched.
	if (!faulted || fault.kind == LoaderFault::Kind::Cut)
		payload = kind_ == Kind::TextLines ? answerLine(request) : answerApdu(request);

	if (faulted) {
		switch (fault.kind) {
		case LoaderFault::Kind::Status:
			// The normal answer was never built, so the request's recorded statusWord or status
			// stays 0 for a Status fault.
			payload = replyPayload(fault.status, fault.data);
			break;
		case LoaderFault::Kind::Silence:
			requests_.push_back(std::move(request));
			return DEVIO_OK;
		case LoaderFault::Kind::Drop:
			// A drop entry makes the matching read fail instead of timing out.
			out_.push_back(Outgoing{ {}, true });
			requests_.push_back(std::move(request));
			return DEVIO_OK;
		case LoaderFault::Kind::Raw:
			out_.push_back(Outgoing{ fault.raw, false });
			requests_.push_back(std::move(request));
			return DEVIO_OK;
		case LoaderFault::Kind::Cut: {
			Bytes wire = FpSimCodec::tagged(payload);
			// The normal tagged reply, cut short; a cutTo at or above its size leaves it whole.
			wire.resize(std::min(wire.size(), fault.cutTo));
			out_.push_back(Outgoing{ std::move(wire), false });
			requests_.push_back(std::move(request));
			return DEVIO_OK;
		}
		case LoaderFault::Kind::FailWrite:
			break;
		}
	}
	// Both the normal path and a Status fault end here and get the tag wrapped around their
	// payload.
	out_.push_back(Outgoing{ FpSimCodec::tagged(payload), false });
	requests_.push_back(std::move(request));
	return DEVIO_OK;
}

DeviceIoRet FpLoaderSim::read(uint8_t *out, size_t *outLength, Bytes &delivered)
{
	if (!out || !outLength)
		return DEVIO_ARGUMENTBAD;
	// With no queued reply, for example after Silence, the read reports a timeout.
	if (out_.empty())
		return DEVIO_TIMEOUT;
	Outgoing next = std::move(out_.front());
	out_.pop_front();
	if (next.drop)
		return DEVIO_COMMUNICATE_FAIL;
	// The reply has already been dequeued at this point, so *outLength reports the size needed,
	// but a retry gets the next reply or a timeout.
	if (next.bytes.size() > *outLength) {
		*outLength = next.bytes.size();
		return DEVIO_BUFFER_TOO_SMALL;
	}
	std::copy(next.bytes.begin(), next.bytes.end(), out);
	*outLength = next.bytes.size();
	// Kept for the transfer record so tests can see exactly what the host received.
	delivered = std::move(next.bytes);
	return DEVIO_OK;
}

// Text loader: a module frame whose body is the low byte of status followed by data. Block loader:
// data followed by the status word that FpSimCodec::appendBe16 appends.
Bytes FpLoaderSim::replyPayload(uint16_t status, const Bytes &data) const
{
	if (kind_ == Kind::TextLines) {
		Bytes body{ static_cast<uint8_t>(status) };
		body.insert(body.end(), data.begin(), data.end());
		return FpSimCodec::frame(body, 0x00);
	}
	Bytes payload = data;
	FpSimCodec::appendBe16(payload, status);
	return payload;
}

Bytes FpLoaderSim::answerLine(LoaderRequest &request)
{
	/* A line that is a module frame must carry its CRC right. */
	uint8_t status = kStatusOk;
	// The CRC error applies only when the payload parses as a frame spanning all of it with a
	// wrong CRC; plain text lines and frames with trailing bytes are recorded as taken.
	if (auto frame = FpSimCodec::parseFrame(request.payload);
	    frame && frame->size == request.payload.size() && !frame->crcOk)
		status = kStatusCrcError;
	else
		lines_.push_back(request.payload);
	// The first line moves Waiting to Receiving; other states are left alone.
	if (state_ == State::Waiting)
		state_ = State::Receiving;
	request.status = status;
	return replyPayload(status, {});
}

// Lengths are checked before the class byte, so a request with both a bad length and a bad class
// gets 6700; ins and p1 are recorded even when the request is refused.
Bytes FpLoaderSim::answerApdu(LoaderRequest &request)
{
	const Bytes &p = request.payload;
	auto answer = [&](uint16_t sw, const Bytes &data = {}) {
		request.statusWord = sw;
		return replyPayload(sw, data);
	};
	if (p.size() < 4)
		return answer(kSwWrongLength);
	request.ins = p[1];
	request.p1 = p[2];
	// The body after the four header bytes: none is case 1, two bytes (Le only) is case 2, and
	// anything longer needs a two-byte Lc, its data and an optional two-byte Le.
	const size_t rest = p.size() - 4;
	if (rest == 0) {
		request.apduCase = 1;
	} else if (rest == 2) {
		request.apduCase = 2;
	} else if (rest > 2) {
		const size_t lc = be16At(p, 4);
		// Example block: 00 32 01 00 10 02 followed by 4098 data bytes gives rest 4100 = 2 + 4098,
		// which is case 3; a trailing two-byte Le would make it case 4.
		if (rest == 2 + lc)
			request.apduCase = 3;
		else if (rest == 4 + lc)
			request.apduCase = 4;
		else
			return answer(kSwWrongLength);
		request.data.assign(p.begin() + 6, p.begin() + 6 + static_cast<long>(lc));
	} else {
		return answer(kSwWrongLength);
	}
	if (p[0] != 0x00)
		return answer(kSwUnknown);

	switch (request.ins) {
	case 0x32:
		// Begin is accepted in any state and discards any partial image and sums.
		if (request.p1 == 0x00) {
			state_ = State::Receiving;
			image_.clear();
			sums_.clear();
			return answer(kSwOk);
		}
		if (request.p1 == 0x01) {
			if (state_ != State::Receiving)
				return answer(kSwOutOfOrder);
			if (request.apduCase != 3 || request.data.size() != kBlock + 2)
				return answer(kSwWrongLength);
			// The sum of the 4096 image bytes, kept to 16 bits; for example, all bytes 0xFF give
			// 4096*255 = 0xFF000, so the carried sum must be F0 00.
			uint32_t sum = 0;
			for (size_t i = 0; i < kBlock; ++i)
				sum += request.data[i];
			const uint16_t carried = static_cast<uint16_t>(be16At(request.data, kBlock));
			if ((sum & 0xFFFF) != carried)
				return answer(kSwBadSum);
			// Only the 4096 image bytes are appended; the two sum bytes go to sums_.
			image_.insert(image_.end(), request.data.begin(),
				      request.data.begin() + static_cast<long>(kBlock));
			sums_.push_back(carried);
			return answer(kSwOk);
		}
		if (request.p1 == 0x02) {
			if (state_ != State::Receiving)
				return answer(kSwOutOfOrder);
			state_ = State::Ended;
			return answer(kSwOk);
		}
		return answer(kSwUnknown);
	// Finish needs a prior end; a second finish is refused because the state is no longer Ended.
	case 0x33:
		if (state_ != State::Ended)
			return answer(kSwOutOfOrder);
		state_ = State::Finished;
		return answer(kSwOk);
	// Erase is accepted in any state and returns the loader to Waiting without clearing image_ or
	// sums_.
	case 0x4F:
		erased_ = true;
		state_ = State::Waiting;
		return answer(kSwOk);
	case 0x30:
		return answer(kSwOk, serial_);
	case 0x31:
		return answer(kSwOk, feature_);
	default:
		return answer(kSwUnknown);
	}
}

} /* namespace sim */
} /* namespace cosapi */
