/*
 * Simulates a module's finger operations for tests: polled enrolment, verification and
 * identification, a slot table, an optional record data area and synthetic images. It is installed
 * as the FpModuleSim handler in front of an optional FpDeviceModel. A start command sets the
 * current operation; scripted touches queue up, and each poll consumes one until a final reply is
 * stored and then repeated. Requests it does not take go to the device model with this model's
 * mutex released, and on destruction the device model's handler is put back.
 */
#include "sim/fpmodule/FpFingerModel.h"

#include <algorithm>

#include "sim/fpmodule/FpDeviceModel.h"

namespace cosapi {
namespace sim {

namespace {

// Bytes per record in the data area, which holds capacity records, all filled with 0xFF at start.
constexpr size_t kRecordSize = 64;
// Largest chunk that 0x47 returns; for example, an 8000-byte image gives (8000+3399)/3400 = 3
// chunks, the last one 1200 bytes.
constexpr size_t kChunk = 3400;

size_t be16(const Bytes &data, size_t offset)
{
	return static_cast<size_t>(data[offset]) << 8 | data[offset + 1];
}

// Synthetic image byte i*31 + kind*7, truncated to 8 bits; kinds 0 to 2 come from commands 0x43 to
// 0x45, and kind 3 is the default chunked image.
uint8_t imageByte(size_t kind, size_t i)
{
	return static_cast<uint8_t>(i * 31 + kind * 7);
}

} /* namespace */

FpFingerModel::FpFingerModel(FpModuleSim &sim, FpDeviceModel *device)
	: FpFingerModel(sim, device, Config())
{
}

FpFingerModel::FpFingerModel(FpModuleSim &sim, FpDeviceModel *device, const Config &config)
	: sim_(sim), device_(device), config_(config)
{
	if (config_.dataArea)
		data_.assign(config_.capacity * kRecordSize, 0xFF);
	sim_.setHandler([this](const FpRequest &request) { return answer(request); });
}

// Hands the simulator back to the device model, or to no handler; the lambda keeps a raw pointer,
// so that device model must stay alive while the simulator is used.
FpFingerModel::~FpFingerModel()
{
	FpDeviceModel *device = device_;
	if (device)
		sim_.setHandler([device](const FpRequest &request) { return device->answer(request); });
	else
		sim_.setHandler(nullptr);
}

void FpFingerModel::setChunkedImage(const Bytes &image)
{
	std::lock_guard<std::mutex> lock(mutex_);
	chunkedImage_ = image;
}

void FpFingerModel::touch(const std::vector<Touch> &touches)
{
	std::lock_guard<std::mutex> lock(mutex_);
	touches_.insert(touches_.end(), touches.begin(), touches.end());
}

void FpFingerModel::clearTouches()
{
	std::lock_guard<std::mutex> lock(mutex_);
	touches_.clear();
}

void FpFingerModel::setSlot(size_t slot, int finger)
{
	std::lock_guard<std::mutex> lock(mutex_);
	slots_[slot] = finger;
}

void FpFingerModel::setBiosSlot(size_t slot, int finger)
{
	std::lock_guard<std::mutex> lock(mutex_);
	biosSlots_[slot] = finger;
}

// The number of polls that answer waiting after an abort before the cancel reply comes.
void FpFingerModel::answerWaitingAfterAbort(size_t queries)
{
	std::lock_guard<std::mutex> lock(mutex_);
	waitingAfterAbort_ = queries;
}

std::optional<int> FpFingerModel::slotFinger(size_t slot) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	auto it = slots_.find(slot);
	if (it == slots_.end())
		return std::nullopt;
	return it->second;
}

size_t FpFingerModel::usedSlots() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return slots_.size();
}

FpFingerModel::Operation FpFingerModel::operation() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return op_;
}

size_t FpFingerModel::aborts() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return aborts_;
}

size_t FpFingerModel::calibrations() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return calibrations_;
}

uint8_t FpFingerModel::lastSampleCount() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	// The sample count of the last enrol start, after a requested 0 became 1.
	return samplesWanted_;
}

uint8_t FpFingerModel::lastOptions() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return options_;
}

std::vector<uint8_t> FpFingerModel::dataArea() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return data_;
}

/* Runs on the simulator's lock. */
FpReply FpFingerModel::answer(const FpRequest &request)
{
	std::unique_lock<std::mutex> lock(mutex_);
	// Delegation releases this model's lock first, so it is not held while the device model takes
	// its own.
	if (!request.moduleFrame || request.body.empty()) {
		lock.unlock();
		return device_ ? device_->answer(request) : FpReply::withStatus(kRefused);
	}
	const Bytes data(request.body.begin() + 1, request.body.end());

	switch (request.command) {
	case 0x31:
		return startEnrol(data);
	case 0x32:
		return startVerify(data);
	case 0x33:
		return startIdentify(data);
	case 0xF1:
		return poll();
	case 0xF2:
		++aborts_;
		// A cancel is stored only while an operation runs without a final reply; the chunk count
		// is reset either way, so 0x47 needs a new 0x46.
		if (op_ != Operation::None && !final_) {
			final_ = FpReply::withStatus(kCancelled);
			waitsLeft_ = waitingAfterAbort_;
		}
		chunkCount_ = -1;
		return FpReply::ok();
	case 0x40:
		if (!data.empty())
			return FpReply::withStatus(kRefused);
		++calibrations_;
		return FpReply::ok();
	case 0x0C: {
		if (data.size() != 4)
			return FpReply::withStatus(kRefused);
		// Deletes slots first through first+count-1; a count of 0 deletes nothing, and empty slots
		// are skipped.
		const size_t first = be16(data, 0), count = be16(data, 2);
		for (size_t s = first; s < first + count; ++s)
			slots_.erase(s);
		return FpReply::ok();
	}
	case 0x0D:
		slots_.clear();
		return FpReply::ok();
	case 0x1F:
		return table(slots_);
	case 0x1E:
		return table(biosSlots_);
	case 0xA3: {
		if (data.size() != 2)
			return FpReply::withStatus(kRefused);
		// Both slot numbers are single bytes; a match needs both slots enrolled with the same
		// finger.
		auto a = slots_.find(data[0]), b = slots_.find(data[1]);
		const bool same = a != slots_.end() && b != slots_.end() && a->second == b->second;
		return FpReply::withStatus(same ? kOk : kNoMatch);
	}
	case 0xA6: {
		if (!config_.dataArea)
			return FpReply::withStatus(kRefused);
		if (data.size() != 4)
			return FpReply::withStatus(kRefused);
		const size_t offset = be16(data, 0), length = be16(data, 2);
		// Offset plus length must fit the data area; for example, capacity 10 gives 640 bytes, so
		// offset 600 with length 41 is refused.
		if (offset + length > data_.size())
			return FpReply::withStatus(kRefused);
		return FpReply::ok(Bytes(data_.begin() + static_cast<long>(offset),
					 data_.begin() + static_cast<long>(offset + length)));
	}
	case 0xA5: {
		/* A UART line calibration also comes as 0xA5: hand on what is not
		 * a data-area write. */
		const bool write = config_.dataArea && data.size() >= 4 &&
				   be16(data, 2) == data.size() - 4;
		// Taken as a write only when bytes 2 and 3 equal the count of bytes after the header; the
		// 200-byte 55 AA training pattern reads 0x55AA = 21930 against 196 and so goes to the
		// device model.
		if (!write) {
			lock.unlock();
			return device_ ? device_->answer(request) : FpReply::withStatus(kRefused);
		}
		const size_t offset = be16(data, 0), length = be16(data, 2);
		if (offset + length > data_.size())
			return FpReply::withStatus(kRefused);
		std::copy(data.begin() + 4, data.end(), data_.begin() + static_cast<long>(offset));
		return FpReply::ok();
	}
	case 0x43:
	case 0x44:
	case 0x45: {
		Bytes image(config_.imageSize);
		for (size_t i = 0; i < image.size(); ++i)
			image[i] = imageByte(request.command - 0x43u, i);
		return FpReply::ok(image);
	}
	case 0x46: {
		const size_t size = chunkedImage_ ? chunkedImage_->size() : config_.imageSize;
		// Rounded up; this count stays until an abort sets it to -1.
		chunkCount_ = static_cast<int>((size + kChunk - 1) / kChunk);
		return FpReply::ok();
	}
	case 0x47: {
		if (chunkCount_ < 0 || data.size() != 2)
			return FpReply::withStatus(kNoOperation);
		// A first byte of 0 asks for the chunk count; otherwise the second byte is the chunk
		// index.
		if (data[0] == 0x00)
			return FpReply::ok({ static_cast<uint8_t>(chunkCount_) });
		const size_t first = static_cast<size_t>(data[1]) * kChunk;
		if (data[1] >= chunkCount_)
			return FpReply::withStatus(kRefused);
		const size_t size = chunkedImage_ ? chunkedImage_->size() : config_.imageSize;
		Bytes chunk;
		for (size_t i = first; i < std::min(first + kChunk, size); ++i)
			chunk.push_back(chunkedImage_ ? (*chunkedImage_)[i] : imageByte(3, i));
		return FpReply::ok(chunk);
	}
	default:
		lock.unlock();
		return device_ ? device_->answer(request) : FpReply::withStatus(kRefused);
	}
}

FpReply FpFingerModel::startEnrol(const Bytes &data)
{
	// Five bytes: the slot high byte first, the sample count (0 means 1), one byte left unread,
	// and the options.
	if (data.size() != 5)
		return FpReply::withStatus(kRefused);
	const size_t slot = be16(data, 0);
	if (slot >= config_.capacity)
		return FpReply::withStatus(kRefused);
	op_ = Operation::Enrol;
	// A new start clears any final reply and any pending abort waits from the previous operation.
	final_.reset();
	waitsLeft_ = 0;
	target_ = slot;
	samplesWanted_ = data[2] ? data[2] : 1;
	samplesTaken_ = 0;
	options_ = data[4];
	enrolFinger_.reset();
	return FpReply::ok();
}

FpReply FpFingerModel::startVerify(const Bytes &data)
{
	if (data.size() != 4)
		return FpReply::withStatus(kRefused);
	op_ = Operation::Verify;
	final_.reset();
	waitsLeft_ = 0;
	candidates_ = { be16(data, 0) };
	return FpReply::ok();
}

FpReply FpFingerModel::startIdentify(const Bytes &data)
{
	op_ = Operation::Identify;
	final_.reset();
	waitsLeft_ = 0;
	candidates_.clear();
	// With no data, every enrolled slot becomes a candidate in ascending order; given bytes are
	// taken as slots 0 to 255.
	if (data.empty()) {
		for (const auto &s : slots_)
			candidates_.push_back(s.first);
	} else {
		/* Only the low byte of each slot comes. */
		for (uint8_t low : data)
			candidates_.push_back(low);
	}
	return FpReply::ok();
}

FpReply FpFingerModel::matchAgainst(const std::vector<size_t> &candidates, int finger)
{
	// The first candidate in list order that holds the finger wins; the reply is its slot and the
	// configured score, each two bytes, high byte first.
	for (size_t slot : candidates) {
		auto it = slots_.find(slot);
		if (it != slots_.end() && it->second == finger) {
			Bytes reply;
			reply.push_back(static_cast<uint8_t>(slot >> 8));
			reply.push_back(static_cast<uint8_t>(slot));
			reply.push_back(static_cast<uint8_t>(config_.score >> 8));
			reply.push_back(static_cast<uint8_t>(config_.score));
			return FpReply::ok(reply);
		}
	}
	return FpReply::withStatus(kNoMatch);
}

FpReply FpFingerModel::poll()
{
	// After an abort, the final reply is held back for waitsLeft_ polls.
	if (final_ && waitsLeft_ > 0) {
		--waitsLeft_;
		return FpReply::withStatus(kWaiting);
	}
	// A final reply repeats on every poll until the next start command.
	if (final_)
		return *final_;
	if (op_ == Operation::None)
		return FpReply::withStatus(kNoOperation);
	// With no scripted touch, the poll answers waiting without consuming anything.
	if (touches_.empty())
		return FpReply::withStatus(kWaiting);
	const Touch t = touches_.front();
	touches_.pop_front();

	switch (t.kind) {
	case Touch::Kind::Waiting:
		return FpReply::withStatus(kWaiting);
	case Touch::Kind::NoFinger:
		return FpReply::withStatus(kNoFinger);
	case Touch::Kind::BadImage:
		return FpReply::withStatus(kBadImage);
	case Touch::Kind::Redundant:
		return FpReply::withStatus(kRedundant);
	case Touch::Kind::Good:
		break;
	}

	if (op_ == Operation::Enrol) {
		// A different finger in the middle of an enrolment answers bad image and does not count as
		// a sample.
		if (enrolFinger_ && *enrolFinger_ != t.finger)
			return FpReply::withStatus(kBadImage);
		enrolFinger_ = t.finger;
		// Example with 3 samples wanted: the first two good touches answer good finger, and the
		// third stores the finger in the target slot and answers ok.
		if (++samplesTaken_ < samplesWanted_)
			return FpReply::withStatus(kGoodFinger);
		slots_[target_] = t.finger;
		final_ = FpReply::ok();
		return *final_;
	}
	final_ = matchAgainst(candidates_, t.finger);
	return *final_;
}

FpReply FpFingerModel::table(const std::map<size_t, int> &slots) const
{
	// Slot s sets bit s%8 of byte s/8, so slot 10 sets 0x04 in byte 1; slots past tableBytes*8 are
	// left out.
	Bytes bitmap(config_.tableBytes, 0);
	for (const auto &s : slots)
		if (s.first / 8 < bitmap.size())
			bitmap[s.first / 8] |= static_cast<uint8_t>(1u << (s.first % 8));
	return FpReply::ok(bitmap);
}

} /* namespace sim */
} /* namespace cosapi */
