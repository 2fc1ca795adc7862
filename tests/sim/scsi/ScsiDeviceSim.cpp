/*
 * Stands in for a SCSI disk that other simulators drive through execute. Each command is logged
 * under the mutex, optionally held for a real-time dwell, then answered by the built-in INQUIRY
 * and TEST UNIT READY handling, by the installed responder, or by an illegal-request error. Atomic
 * counters track how many commands overlap, independently of the mutex.
 */
#include "sim/scsi/ScsiDeviceSim.h"

#include <algorithm>
#include <thread>

namespace cosapi {
namespace sim {

namespace {

constexpr uint8_t kTestUnitReady = 0x00;
constexpr uint8_t kInquiry = 0x12;
constexpr uint8_t kIllegalRequest = 0x05;
constexpr uint8_t kInvalidOpcode = 0x20;

// Writes exactly `width` bytes: text longer than that is cut, shorter text is padded with spaces.
void padded(ScsiBytes &out, const std::string &text, size_t width)
{
	for (size_t i = 0; i < width; ++i)
		out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : ' ');
}

} /* namespace */

ScsiDeviceSim::ScsiDeviceSim(const std::string &vendor, const std::string &product)
	: vendor_(vendor), product_(product)
{
}

void ScsiDeviceSim::respondWith(Responder responder)
{
	std::lock_guard<std::mutex> lock(mutex_);
	responder_ = std::move(responder);
}

void ScsiDeviceSim::setDwell(std::chrono::microseconds dwell)
{
	std::lock_guard<std::mutex> lock(mutex_);
	dwell_ = dwell;
}

ScsiBytes ScsiDeviceSim::senseData(uint8_t key, uint8_t asc, uint8_t ascq)
{
	ScsiBytes sense(18, 0);
	sense[0] = 0x70; /* current error, fixed format */
	sense[2] = key;
	sense[7] = 10;   /* additional length */
	sense[12] = asc;
	sense[13] = ascq;
	return sense;
}

ScsiBytes ScsiDeviceSim::inquiryData() const
{
	/* Standard INQUIRY data: direct-access device, SPC-4, 36 bytes. */
	ScsiBytes data = { 0x00, 0x80, 0x06, 0x02, 31, 0, 0, 0 };
	padded(data, vendor_, 8);
	padded(data, product_, 16);
	padded(data, "1.00", 4);
	return data;
}

ScsiReply ScsiDeviceSim::execute(const ScsiCommand &command)
{
	// The counter is raised before the dwell and lowered after the answer, so commands from
	// different threads that sleep at the same time raise the peak. The compare-exchange loop only
	// ever raises maxActive_.
	const unsigned now = active_.fetch_add(1) + 1;
	unsigned seen = maxActive_.load();
	while (now > seen && !maxActive_.compare_exchange_weak(seen, now)) {
	}

	Responder responder;
	std::chrono::microseconds dwell;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		commands_.push_back(command);
		// Responder and dwell are copied under the lock, so the sleep and the responder run
		// unlocked and commands can overlap.
		responder = responder_;
		dwell = dwell_;
	}
	if (dwell.count() > 0)
		std::this_thread::sleep_for(dwell);

	ScsiReply reply;
	// An empty command block counts as opcode 0xFF, which matches neither built-in opcode.
	const uint8_t opcode = command.commandBlock.empty() ? 0xFF : command.commandBlock[0];
	// Once a responder is installed, it answers every command, INQUIRY and TEST UNIT READY
	// included.
	if (opcode == kInquiry && !responder) {
		reply.data = inquiryData();
	} else if (opcode == kTestUnitReady && !responder) {
		/* Ready. */
	} else if (responder) {
		reply = responder(command);
	} else {
		reply.status = kCheckCondition;
		reply.sense = senseData(kIllegalRequest, kInvalidOpcode, 0);
	}
	// Data-in is cut to the host's room; a 36-byte INQUIRY answer for 8 bytes of room returns 8.
	if (!command.toDevice && reply.data.size() > command.dataInLength)
		reply.data.resize(command.dataInLength);

	active_.fetch_sub(1);
	return reply;
}

std::vector<ScsiCommand> ScsiDeviceSim::commands() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return commands_;
}

size_t ScsiDeviceSim::commandCount() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return commands_.size();
}

} /* namespace sim */
} /* namespace cosapi */
