/*
 * Plays the device end of Bulk-Only Transport over an emulated USB device. onOut takes a 31-byte
 * command wrapper, or collects the data stage that follows it. finishCommand runs the command on
 * the ScsiDeviceSim and queues the reply data and a 13-byte status wrapper on inMessages_. onIn
 * hands those bytes out under USB short-packet rules. One mutex guards all state, and each
 * inspection accessor returns a copy. Injected failures, holds and status faults are consumed in
 * FIFO order as the transfers they target arrive.
 */
#include "sim/scsi/BulkOnlyDevice.h"

#include <algorithm>
#include <cstring>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

namespace cosapi {
namespace sim {

namespace {

constexpr size_t kWrapperSize = 31;
constexpr uint8_t kDataIn = 0x80;

} /* namespace */

BulkOnlyDevice::BulkOnlyDevice(ScsiDeviceSim &device, uint8_t in, uint8_t out, size_t packetSize)
	: device_(device), in_(in), out_(out), packetSize_(packetSize)
{
}

// Each call appends `count` copies, so failures queued by several calls for the same stage are
// used in the order they were added.
void BulkOnlyDevice::failNext(Stage stage, int status, unsigned count)
{
	std::lock_guard<std::mutex> lock(mutex_);
	for (unsigned i = 0; i < count; ++i)
		failures_[stage].push_back(status);
}

void BulkOnlyDevice::hold(uint8_t endpoint, bool held)
{
	std::lock_guard<std::mutex> lock(mutex_);
	held_[endpoint] = held;
}

void BulkOnlyDevice::spoilNextStatus(const StatusFault &fault)
{
	std::lock_guard<std::mutex> lock(mutex_);
	faults_.push_back(fault);
}

void BulkOnlyDevice::flush()
{
	std::lock_guard<std::mutex> lock(mutex_);
	inMessages_.clear();
	inOffset_ = 0;
	dataOutPending_ = false;
}

void BulkOnlyDevice::deliverInPieces(size_t bytes, std::function<void()> each)
{
	std::lock_guard<std::mutex> lock(mutex_);
	piece_ = bytes;
	each_ = std::move(each);
}

std::vector<BulkOnlyDevice::Bytes> BulkOnlyDevice::wrappers() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return wrappers_;
}

std::vector<BulkOnlyDevice::Bytes> BulkOnlyDevice::dataReceived() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return dataReceived_;
}

std::vector<BulkOnlyDevice::Bytes> BulkOnlyDevice::statusSent() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return statusSent_;
}

unsigned BulkOnlyDevice::clearHalts(uint8_t endpoint) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	auto it = clearHalts_.find(endpoint);
	return it == clearHalts_.end() ? 0 : it->second;
}

unsigned BulkOnlyDevice::attempts(uint8_t endpoint) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	auto it = attempts_.find(endpoint);
	return it == attempts_.end() ? 0 : it->second;
}

unsigned BulkOnlyDevice::inTransfers() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return inTransfers_;
}

std::string BulkOnlyDevice::protocolError() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return protocolError_;
}

// Caller holds mutex_. Pops at most one queued failure, so one transfer consumes one entry.
bool BulkOnlyDevice::takeFailure(Stage stage, int &status)
{
	auto it = failures_.find(stage);
	if (it == failures_.end() || it->second.empty())
		return false;
	status = it->second.front();
	it->second.pop_front();
	return true;
}

// Busy means a data-out stage is still expected, or reply bytes or a status wrapper are still
// unread.
bool BulkOnlyDevice::busyLocked() const
{
	return dataOutPending_ || !inMessages_.empty();
}

int BulkOnlyDevice::onOut(uint8_t endpoint, const uint8_t *data, size_t length)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// A held endpoint returns before the attempt counter or any failure queue is touched, so held
	// transfers are not counted.
	if (held_[endpoint])
		return kPending;
	attempts_[endpoint]++;
	int status = 0;
	// The failure queue is picked by what this OUT transfer would be: data for the pending
	// command, or a new wrapper. A failure here leaves that state unchanged, so a retry lands on
	// the same stage.
	if (takeFailure(dataOutPending_ ? Stage::DataOut : Stage::Wrapper, status))
		return status;
	if (endpoint != out_) {
		protocolError_ = "OUT transfer on an unknown endpoint";
		return -EPIPE;
	}
	// Data-out may arrive over several transfers. Bytes accumulate until at least the wrapper's
	// length has come; for example, 600 expected bytes sent as 512 and 88 finish on the second
	// transfer.
	if (dataOutPending_) {
		pending_.dataOut.insert(pending_.dataOut.end(), data, data + length);
		if (pending_.dataOut.size() >= expected_)
			finishCommand(pending_);
		return 0;
	}
	startCommand(Bytes(data, data + length));
	return 0;
}

void BulkOnlyDevice::startCommand(const Bytes &wrapper)
{
	wrappers_.push_back(wrapper);
	// Only the first protocol error is kept; later ones never overwrite it.
	if (busyLocked() && protocolError_.empty())
		protocolError_ = "command wrapper while the previous command was under way";

	ByteReader reader(wrapper.data(), wrapper.size());
	uint8_t signature[4] = {};
	uint32_t tag = 0;
	uint32_t dataLength = 0;
	uint8_t flags = 0;
	uint8_t lun = 0;
	uint8_t commandLength = 0;
	const uint8_t *block = nullptr;
	// Any length other than 31, a wrong signature, or a command length of 0 or above 16 rejects
	// the wrapper. Nothing is queued, so no status wrapper follows it.
	if (wrapper.size() != kWrapperSize || !reader.bytes(signature, 4) ||
	    std::memcmp(signature, "USBC", 4) != 0 || !reader.le32(tag) || !reader.le32(dataLength) ||
	    !reader.u8(flags) || !reader.u8(lun) || !reader.u8(commandLength) ||
	    !reader.view(16, block) || commandLength == 0 || commandLength > 16) {
		if (protocolError_.empty())
			protocolError_ = "invalid command wrapper";
		return;
	}
	ScsiCommand command;
	command.commandBlock.assign(block, block + commandLength);
	command.lun = lun;
	// Bit 7 of the flags set means data-in; clear means data-out, or no data when the length is 0.
	command.toDevice = (flags & kDataIn) == 0;
	command.dataInLength = command.toDevice ? 0 : dataLength;
	tag_ = tag;
	expected_ = dataLength;
	// A data-out command with a non-zero length waits in pending_ for its data. All other commands
	// execute at once.
	if (command.toDevice && dataLength > 0) {
		dataOutPending_ = true;
		pending_ = command;
		return;
	}
	finishCommand(command);
}

void BulkOnlyDevice::finishCommand(ScsiCommand command)
{
	dataOutPending_ = false;
	// A data stage is logged only for data-out commands that declared one.
	if (command.toDevice && expected_ > 0)
		dataReceived_.push_back(command.dataOut);
	ScsiReply reply = device_.execute(command);
	size_t moved = command.toDevice ? command.dataOut.size() : reply.data.size();
	if (!command.toDevice && !reply.data.empty())
		inMessages_.push_back(Message{ reply.data, false });
	// Residue is the declared length minus what actually moved, floored at 0. A 512-byte data-in
	// that returns 36 bytes reports 476; data-out longer than declared reports 0.
	const uint32_t residue = expected_ > moved ? static_cast<uint32_t>(expected_ - moved) : 0;
	queueStatus(tag_, residue, reply.status == 0 ? 0 : 1);
}

void BulkOnlyDevice::queueStatus(uint32_t tag, uint32_t residue, uint8_t status)
{
	StatusFault fault;
	// Each spoiled status takes one fault. Without one, a default StatusFault writes a correct
	// 13-byte wrapper.
	if (!faults_.empty()) {
		fault = faults_.front();
		faults_.erase(faults_.begin());
	}
	Bytes wrapper(13, 0);
	ByteWriter out(wrapper.data(), wrapper.size());
	(void)out.bytes(fault.badSignature ? "USBX" : "USBS", 4);
	(void)out.le32(tag + static_cast<uint32_t>(fault.tagDelta));
	(void)out.le32(fault.residue >= 0 ? static_cast<uint32_t>(fault.residue) : residue);
	(void)out.u8(fault.status >= 0 ? static_cast<uint8_t>(fault.status) : status);
	// The length fault truncates or zero-pads after the fields are written, so a short wrapper
	// carries a prefix of the real one. rewrite then sees the resized bytes.
	wrapper.resize(fault.length, 0);
	if (fault.rewrite)
		fault.rewrite(wrapper);
	statusSent_.push_back(wrapper);
	inMessages_.push_back(Message{ wrapper, true });
}

int BulkOnlyDevice::onIn(uint8_t endpoint, size_t capacity, std::vector<uint8_t> &reply)
{
	std::function<void()> each;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		// Nothing to send looks like a NAK: the transfer stays pending and no attempt is counted.
		if (held_[endpoint] || inMessages_.empty())
			return kPending;
		attempts_[endpoint]++;
		int status = 0;
		// The failure queue follows the front message, so a failure aimed at Status waits until
		// the data-in bytes have been read.
		if (takeFailure(inMessages_.front().status ? Stage::Status : Stage::DataIn, status))
			return status;
		if (endpoint != in_) {
			protocolError_ = "IN transfer on an unknown endpoint";
			return -EPIPE;
		}
		// With pieces set, a transfer takes the smaller of capacity and piece. At 0, capacity
		// alone limits it.
		size_t room = piece_ ? std::min(capacity, piece_) : capacity;
		reply.clear();
		while (room > 0 && !inMessages_.empty()) {
			const Bytes &message = inMessages_.front().bytes;
			const size_t take = std::min(message.size() - inOffset_, room);
			reply.insert(reply.end(), message.begin() + inOffset_,
				     message.begin() + inOffset_ + take);
			inOffset_ += take;
			room -= take;
			// A message only partly taken stays at the front, and inOffset_ remembers where the
			// next transfer resumes.
			if (inOffset_ < message.size())
				break;
			/* A short packet ends the transfer; full packets run on. */
			const bool shortEnd = message.empty() || message.size() % packetSize_ != 0;
			// With 512-byte packets, 1024 bytes of data are not a short end, so a 1037-byte
			// transfer carries the data and then the 13-byte status wrapper. A 36-byte reply stops
			// after the data.
			inMessages_.pop_front();
			inOffset_ = 0;
			if (shortEnd)
				break;
		}
		inTransfers_++;
		each = each_;
	}
	// The callback runs after the lock is released, so it may call back into this object.
	if (each)
		each();
	return 0;
}

void BulkOnlyDevice::onClearHalt(uint8_t endpoint)
{
	std::lock_guard<std::mutex> lock(mutex_);
	clearHalts_[endpoint]++;
}

} /* namespace sim */
} /* namespace cosapi */
