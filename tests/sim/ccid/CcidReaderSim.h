/* The device side of a USB CCID smart-card reader with one slot, for the
 * emulated USB bus: it takes PC_to_RDR messages on its bulk OUT endpoint
 * and answers each with an RDR_to_PC_DataBlock or RDR_to_PC_SlotStatus of
 * the same sequence number on bulk IN; slot-change notifications that a
 * test queues go out on the interrupt endpoint. Faults are injected per
 * message: time extensions before the reply, an edited reply, raw bytes,
 * held replies and failing transfers.
 *
 *     CcidReaderSim reader;
 *     auto &dev = bed.addDevice(UsbDeviceDesc::ccidReader(vid, pid, 5, "Reader"), &reader);
 */
#ifndef TESTS_SIM_CCID_CCIDREADERSIM_H
#define TESTS_SIM_CCID_CCIDREADERSIM_H

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "sim/usb/UsbDeviceHandler.h"

namespace cosapi {
namespace sim {

class CcidReaderSim : public UsbDeviceHandler
{
public:
	using Bytes = std::vector<uint8_t>;
	/* The card: command APDU in, response APDU (with its status word) out. */
	using ApduResponder = std::function<Bytes(const Bytes &command)>;

	/* Message types and reply fields of the CCID class. */
	static constexpr uint8_t kIccPowerOn = 0x62;
	static constexpr uint8_t kIccPowerOff = 0x63;
	static constexpr uint8_t kGetSlotStatus = 0x65;
	static constexpr uint8_t kXfrBlock = 0x6F;
	static constexpr uint8_t kDataBlock = 0x80;
	static constexpr uint8_t kSlotStatus = 0x81;
	static constexpr uint8_t kNotifySlotChange = 0x50;
	static constexpr uint8_t kErrorIccMute = 0xFE;
	static constexpr uint8_t kErrorBadLength = 0x01;
	static constexpr uint8_t kErrorBadSlot = 0x05;

	struct Endpoints {
		uint8_t bulkOut = 0x02;
		uint8_t bulkIn = 0x81;
		uint8_t interruptIn = 0x83;
	};

	CcidReaderSim();
	explicit CcidReaderSim(const Endpoints &endpoints);

	/* The card and its answer to reset; a card is present by default. */
	void setAtr(Bytes atr);
	void setCardPresent(bool present);
	/* The default card answers every command with 6D 00. */
	void respondWith(ApduResponder responder);
	bool cardPowered() const;

	/* The next reply comes after `count` time-extension requests. */
	void timeExtensionsBeforeNextReply(unsigned count, uint8_t multiplier = 1);
	/* The next reply is edited before it is sent. */
	void editNextReply(std::function<void(Bytes &reply)> edit);
	/* Raw bytes on bulk IN, before any reply still to come. */
	void queueRaw(Bytes raw);
	/* While held, replies are made but kept back; releasing sends them. */
	void holdReplies(bool hold);
	/* The next `count` transfers on the endpoint end with `status`
	 * (-EPROTO: I/O error, -EPIPE: stall, -ENODEV: gone). */
	void failNext(uint8_t endpoint, int status, unsigned count = 1);

	/* Queues a notification for the interrupt endpoint; the test then
	 * wakes the emulated device so that a waiting read takes it. */
	void notify(Bytes message);
	/* True once every queued notification was read and the host came back
	 * to read again (so it has dealt with them). Waits at most `limit`. */
	bool waitNotificationsTaken(std::chrono::milliseconds limit);
	/* True once the host reads the interrupt endpoint. */
	bool waitInterruptRead(std::chrono::milliseconds limit);

	/* The PC_to_RDR messages received, in order. */
	std::vector<Bytes> messages() const;

	int onOut(uint8_t endpoint, const uint8_t *data, size_t length) override;
	int onIn(uint8_t endpoint, size_t capacity, Bytes &reply) override;

private:
	bool takeFailure(uint8_t endpoint, int &status);
	/* The reader's answer to one message. */
	Bytes answer(const Bytes &message);
	uint8_t iccStatus() const;
	static Bytes reply(uint8_t type, uint8_t slot, uint8_t sequence, uint8_t status,
			   uint8_t error, const Bytes &data = Bytes());

	const Endpoints endpoints_;
	mutable std::mutex mutex_;
	std::condition_variable changed_;
	Bytes atr_;
	bool present_ = true;
	bool powered_ = false;
	ApduResponder responder_;
	unsigned timeExtensions_ = 0;
	uint8_t multiplier_ = 1;
	std::function<void(Bytes &)> edit_;
	bool hold_ = false;
	std::deque<Bytes> held_;
	std::deque<Bytes> bulkIn_;
	std::deque<Bytes> notifications_;
	unsigned readsSinceDelivery_ = 0;
	unsigned interruptReads_ = 0;
	std::map<uint8_t, std::deque<int>> failures_;
	std::vector<Bytes> messages_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
