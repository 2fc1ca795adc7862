/*
 * Simulates a one-slot CCID reader on three endpoints, with all state under one mutex. onOut
 * records each bulk OUT message, builds its reply through answer() and queues it, with any armed
 * time extensions before it, on bulk IN, or on a held queue while replies are held. onIn hands out
 * one queued message per read and serves interrupt reads from the notification queue, counting the
 * reads so the wait methods can tell when the host came back. Armed endpoint failures are taken
 * first in both directions, and card presence and power drive the ICC status bits of every reply.
 */
#include "sim/ccid/CcidReaderSim.h"

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

namespace cosapi {
namespace sim {

namespace {

/* bmICCStatus */
constexpr uint8_t kIccActive = 0;
constexpr uint8_t kIccInactive = 1;
constexpr uint8_t kIccAbsent = 2;
/* bmCommandStatus */
constexpr uint8_t kFailed = 0x40;
constexpr uint8_t kTimeExtension = 0x80;

} /* namespace */

CcidReaderSim::CcidReaderSim() : CcidReaderSim(Endpoints()) {}

CcidReaderSim::CcidReaderSim(const Endpoints &endpoints)
	: endpoints_(endpoints), atr_{ 0x3B, 0x02, 0x14, 0x50 }
{
}

void CcidReaderSim::setAtr(Bytes atr)
{
	std::lock_guard<std::mutex> lock(mutex_);
	atr_ = std::move(atr);
}

void CcidReaderSim::setCardPresent(bool present)
{
	std::lock_guard<std::mutex> lock(mutex_);
	present_ = present;
	// Removing the card also powers it off, so a later XfrBlock is refused as mute until a new
	// power-on.
	if (!present)
		powered_ = false;
}

void CcidReaderSim::respondWith(ApduResponder responder)
{
	std::lock_guard<std::mutex> lock(mutex_);
	responder_ = std::move(responder);
}

bool CcidReaderSim::cardPowered() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return powered_;
}

void CcidReaderSim::timeExtensionsBeforeNextReply(unsigned count, uint8_t multiplier)
{
	std::lock_guard<std::mutex> lock(mutex_);
	timeExtensions_ = count;
	multiplier_ = multiplier;
}

void CcidReaderSim::editNextReply(std::function<void(Bytes &reply)> edit)
{
	std::lock_guard<std::mutex> lock(mutex_);
	edit_ = std::move(edit);
}

void CcidReaderSim::queueRaw(Bytes raw)
{
	std::lock_guard<std::mutex> lock(mutex_);
	bulkIn_.push_back(std::move(raw));
}

void CcidReaderSim::holdReplies(bool hold)
{
	std::lock_guard<std::mutex> lock(mutex_);
	hold_ = hold;
	if (!hold) {
		// Released replies go after anything already on bulk IN, such as raw bytes queued while
		// replies were held.
		for (Bytes &message : held_)
			bulkIn_.push_back(std::move(message));
		held_.clear();
	}
}

void CcidReaderSim::failNext(uint8_t endpoint, int status, unsigned count)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Each call appends to the endpoint's queue, so failures armed by several calls are used in
	// order, one per transfer.
	for (unsigned i = 0; i < count; ++i)
		failures_[endpoint].push_back(status);
}

void CcidReaderSim::notify(Bytes message)
{
	std::lock_guard<std::mutex> lock(mutex_);
	notifications_.push_back(std::move(message));
}

bool CcidReaderSim::waitNotificationsTaken(std::chrono::milliseconds limit)
{
	std::unique_lock<std::mutex> lock(mutex_);
	// Needs a read after the last delivery, because an empty queue alone could mean the host has
	// not read at all yet.
	return changed_.wait_for(lock, limit, [this] {
		return notifications_.empty() && readsSinceDelivery_ > 0;
	});
}

bool CcidReaderSim::waitInterruptRead(std::chrono::milliseconds limit)
{
	std::unique_lock<std::mutex> lock(mutex_);
	return changed_.wait_for(lock, limit, [this] { return interruptReads_ > 0; });
}

std::vector<CcidReaderSim::Bytes> CcidReaderSim::messages() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return messages_;
}

// Caller holds mutex_.
bool CcidReaderSim::takeFailure(uint8_t endpoint, int &status)
{
	auto it = failures_.find(endpoint);
	if (it == failures_.end() || it->second.empty())
		return false;
	status = it->second.front();
	it->second.pop_front();
	return true;
}

int CcidReaderSim::onOut(uint8_t endpoint, const uint8_t *data, size_t length)
{
	std::lock_guard<std::mutex> lock(mutex_);
	int status = 0;
	// An armed failure ends the transfer before the message is recorded or answered.
	if (takeFailure(endpoint, status))
		return status;
	// OUT transfers to any endpoint but bulk OUT stall with -EPIPE.
	if (endpoint != endpoints_.bulkOut)
		return -EPIPE;
	Bytes message(data, data + length);
	messages_.push_back(message);
	Bytes answered = answer(message);
	// A malformed message gets no reply, and armed time extensions and edits stay for the next
	// reply.
	if (answered.empty())
		return 0;

	std::deque<Bytes> &out = hold_ ? held_ : bulkIn_;
	/* Time extensions carry the message's slot and sequence number. */
	for (; timeExtensions_ > 0; --timeExtensions_) {
		// Each extension copies the reply's 10-byte header, keeping type, slot and sequence, and
		// zeroes the length; e.g. a count of 2 queues two 10-byte extensions and then the reply.
		Bytes extension(answered.begin(), answered.begin() + 10);
		extension[1] = extension[2] = extension[3] = extension[4] = 0;
		extension[7] = static_cast<uint8_t>(kTimeExtension | iccStatus());
		extension[8] = multiplier_;
		out.push_back(std::move(extension));
	}
	if (edit_) {
		// The edit runs after the extensions were cut from the unedited reply, and it is used only
		// once.
		edit_(answered);
		edit_ = nullptr;
	}
	out.push_back(std::move(answered));
	return 0;
}

int CcidReaderSim::onIn(uint8_t endpoint, size_t capacity, Bytes &reply)
{
	std::lock_guard<std::mutex> lock(mutex_);
	int status = 0;
	if (takeFailure(endpoint, status))
		return status;
	if (endpoint == endpoints_.interruptIn) {
		// Counts every interrupt read, pending or not; it is never reset.
		interruptReads_++;
		if (notifications_.empty()) {
			readsSinceDelivery_++;
			changed_.notify_all();
			// The read stays outstanding, and this empty read is what waitNotificationsTaken waits
			// for.
			return kPending;
		}
		reply = std::move(notifications_.front());
		notifications_.pop_front();
		readsSinceDelivery_ = 0;
		// Bytes beyond capacity are dropped, not kept for the next read.
		if (reply.size() > capacity)
			reply.resize(capacity);
		changed_.notify_all();
		return 0;
	}
	// Reads on any other endpoint, or with nothing queued, stay pending.
	if (endpoint != endpoints_.bulkIn || bulkIn_.empty())
		return kPending;
	/* One message per transfer: a reader ends each with a short packet. */
	reply = std::move(bulkIn_.front());
	bulkIn_.pop_front();
	if (reply.size() > capacity)
		reply.resize(capacity);
	return 0;
}

uint8_t CcidReaderSim::iccStatus() const
{
	if (!present_)
		return kIccAbsent;
	return powered_ ? kIccActive : kIccInactive;
}

CcidReaderSim::Bytes CcidReaderSim::reply(uint8_t type, uint8_t slot, uint8_t sequence,
					  uint8_t status, uint8_t error, const Bytes &data)
{
	const uint32_t length = static_cast<uint32_t>(data.size());
	// The 10-byte RDR_to_PC header: the data length little-endian in bytes 1 to 4, then slot,
	// sequence, status, error and a zero byte; e.g. 2 data bytes give a length field of 02 00 00
	// 00.
	Bytes out = { type,
		      static_cast<uint8_t>(length),
		      static_cast<uint8_t>(length >> 8),
		      static_cast<uint8_t>(length >> 16),
		      static_cast<uint8_t>(length >> 24),
		      slot,
		      sequence,
		      status,
		      error,
		      0 };
	out.insert(out.end(), data.begin(), data.end());
	return out;
}

CcidReaderSim::Bytes CcidReaderSim::answer(const Bytes &message)
{
	ByteReader in(message.data(), message.size());
	uint8_t type = 0, slot = 0, sequence = 0;
	uint32_t length = 0;
	if (!in.u8(type) || !in.le32(length) || !in.u8(slot) || !in.u8(sequence) || !in.skip(3))
		return Bytes(); /* not a message: a reader ignores it */
	// Errors found before dispatch still use the reply type the command would have had: DataBlock
	// for power-on and XfrBlock, SlotStatus for the rest.
	const uint8_t replyType = (type == kIccPowerOn || type == kXfrBlock) ? kDataBlock
									      : kSlotStatus;
	// The declared length must equal the bytes after the header exactly; e.g. a 12-byte message
	// that declares 3 fails with kErrorBadLength.
	if (length != in.remaining())
		return reply(replyType, slot, sequence, kFailed | iccStatus(), kErrorBadLength);
	if (slot != 0)
		return reply(replyType, slot, sequence, kFailed | iccStatus(), kErrorBadSlot);

	switch (type) {
	case kIccPowerOn:
		if (!present_)
			return reply(kDataBlock, slot, sequence, kFailed | kIccAbsent, kErrorIccMute);
		// Power-on succeeds with the stored ATR whatever the previous power state was.
		powered_ = true;
		return reply(kDataBlock, slot, sequence, kIccActive, 0, atr_);
	case kIccPowerOff:
		powered_ = false;
		return reply(kSlotStatus, slot, sequence, iccStatus(), 0);
	case kGetSlotStatus:
		return reply(kSlotStatus, slot, sequence, iccStatus(), 0);
	case kXfrBlock: {
		if (!powered_)
			return reply(kDataBlock, slot, sequence, kFailed | iccStatus(), kErrorIccMute);
		// The APDU is the message after its 10-byte header, whose length was already checked.
		Bytes command(message.begin() + 10, message.end());
		Bytes response = responder_ ? responder_(command) : Bytes{ 0x6D, 0x00 };
		return reply(kDataBlock, slot, sequence, kIccActive, 0, response);
	}
	default:
		/* Error 0 with a failed status: command not supported. */
		return reply(kSlotStatus, slot, sequence, kFailed | iccStatus(), 0);
	}
}

} /* namespace sim */
} /* namespace cosapi */
