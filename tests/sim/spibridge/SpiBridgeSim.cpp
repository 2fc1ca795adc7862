/*
 * Simulates the bridge's two endpoints. Each OUT write's first byte picks an opcode: some set the
 * reset or chip-select flag, others move bytes to or from the sensor buffers and queue one reply
 * for the next IN read.
 */
#include "sim/spibridge/SpiBridgeSim.h"

#include <algorithm>

namespace cosapi {
namespace sim {

namespace {

constexpr uint8_t kOutEndpoint = 0x02;
constexpr uint8_t kInEndpoint = 0x81;

uint16_t be16(const uint8_t *p)
{
	return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

} /* namespace */

int SpiBridgeSim::onOut(uint8_t endpoint, const uint8_t *data, size_t length)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Writes to any other endpoint stall with -EPIPE and are not logged.
	if (endpoint != kOutEndpoint)
		return -EPIPE;
	// Each write is logged before it is parsed, so malformed writes also appear in writes().
	writes_.emplace_back(data, data + length);
	if (length == 0) {
		++malformed_;
		return 0;
	}
	Bytes answer;
	bool answers = true;
	switch (data[0]) {
	case 0x91: reset_ = false; answers = false; break;
	case 0x92: reset_ = true; answers = false; break;
	case 0x93: cs_ = false; answers = false; break;
	case 0x94: cs_ = true; answers = false; break;
	case 0xA1: {
		// The two bytes after the opcode give the payload length big-endian, so a two-byte payload
		// makes a five-byte write; any other total counts as malformed.
		if (length < 3 || length != 3u + be16(data + 1)) {
			++malformed_;
			return 0;
		}
		sensorIn_.insert(sensorIn_.end(), data + 3, data + length);
		answer.push_back(status_);
		break;
	}
	case 0xA2: {
		if (length != 3) {
			++malformed_;
			return 0;
		}
		answer.push_back(status_);
		const size_t wanted = be16(data + 1);
		// The request is clamped to the bytes left, so asking for 10 with 4 left returns the
		// status and those 4 bytes.
		const size_t take = std::min(wanted, sensorOut_.size() - sensorOutPos_);
		answer.insert(answer.end(), sensorOut_.begin() + sensorOutPos_,
			      sensorOut_.begin() + sensorOutPos_ + take);
		sensorOutPos_ += take;
		break;
	}
	case 0xA3:
		if (length != 3 || be16(data + 1) != 1) {
			++malformed_;
			return 0;
		}
		answer.push_back(status_);
		answer.push_back(intLevel_);
		break;
	default:
		++malformed_;
		return 0;
	}
	if (answers) {
		// A raw reply set by the test replaces the computed answer once and is then dropped.
		pending_ = rawReply_ ? *rawReply_ : answer;
		rawReply_.reset();
	}
	return 0;
}

int SpiBridgeSim::onIn(uint8_t endpoint, size_t capacity, std::vector<uint8_t> &reply)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (endpoint != kInEndpoint)
		return -EPIPE;
	// With nothing queued the read reports kPending; a reply longer than capacity stays queued and
	// fails with -EOVERFLOW.
	if (!pending_)
		return kPending;
	if (pending_->size() > capacity)
		return -EOVERFLOW;
	reply = *pending_;
	pending_.reset();
	return 0;
}

std::vector<SpiBridgeSim::Bytes> SpiBridgeSim::writes() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return writes_;
}

SpiBridgeSim::Bytes SpiBridgeSim::sensorReceived() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return sensorIn_;
}

bool SpiBridgeSim::resetLine() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return reset_;
}

bool SpiBridgeSim::chipSelect() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return cs_;
}

size_t SpiBridgeSim::malformed() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return malformed_;
}

void SpiBridgeSim::setSensorOutput(const Bytes &bytes)
{
	std::lock_guard<std::mutex> lock(mutex_);
	sensorOut_ = bytes;
	sensorOutPos_ = 0;
}

void SpiBridgeSim::setIntLevel(uint8_t level)
{
	std::lock_guard<std::mutex> lock(mutex_);
	intLevel_ = level;
}

void SpiBridgeSim::setStatus(uint8_t status)
{
	std::lock_guard<std::mutex> lock(mutex_);
	status_ = status;
}

void SpiBridgeSim::setRawReply(const Bytes &raw)
{
	std::lock_guard<std::mutex> lock(mutex_);
	rawReply_ = raw;
}

} /* namespace sim */
} /* namespace cosapi */
