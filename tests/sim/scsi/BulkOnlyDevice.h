/* The device side of the USB Mass Storage Bulk-Only Transport, for an
 * emulated USB device (UsbTestbed): it takes each Command Block Wrapper on
 * bulk OUT, hands the command to a ScsiDeviceSim, runs the data stage and
 * answers with a Command Status Wrapper on bulk IN.
 *
 * IN data follows USB packet rules: a transfer ends with a short packet,
 * so data whose length is a multiple of the packet size runs straight on
 * into the status wrapper. Faults can be injected: stalls and errors on
 * either endpoint, held transfers, wrappers with a wrong tag, signature,
 * status or length, and slow delivery in small pieces. A wrapper arriving
 * while a command is still under way is noted as a protocol error. */
#ifndef TESTS_SIM_SCSI_BULKONLYDEVICE_H
#define TESTS_SIM_SCSI_BULKONLYDEVICE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sim/scsi/ScsiDeviceSim.h"
#include "sim/usb/UsbDeviceHandler.h"

namespace cosapi {
namespace sim {

class BulkOnlyDevice : public UsbDeviceHandler
{
public:
	using Bytes = std::vector<uint8_t>;

	/* How the next status wrapper is spoiled. */
	struct StatusFault {
		int tagDelta = 0;       /* added to the command's tag */
		int status = -1;        /* replaces the status byte when >= 0 */
		int64_t residue = -1;   /* replaces the residue when >= 0 */
		bool badSignature = false;
		size_t length = 13;     /* bytes actually sent */
		/* Last, free rewriting of the whole wrapper. */
		std::function<void(Bytes &)> rewrite;
	};

	/* The stages of a command, as the device sees its transfers. */
	enum class Stage { Wrapper, DataOut, DataIn, Status };

	explicit BulkOnlyDevice(ScsiDeviceSim &device, uint8_t in = 0x81, uint8_t out = 0x02,
				size_t packetSize = 512);

	/* The next `count` transfers of the stage end with `status` (-EPIPE:
	 * stall, -EPROTO: I/O error); the stage does not advance. */
	void failNext(Stage stage, int status, unsigned count = 1);
	/* While set, transfers on the endpoint wait (the device NAKs). */
	void hold(uint8_t endpoint, bool held);
	void spoilNextStatus(const StatusFault &fault);
	/* Forgets what waits to be read and any command under way, as a
	 * device reset would. */
	void flush();
	/* Each IN transfer gets at most `bytes` (0: no limit); `each` runs
	 * whenever an IN transfer is served. */
	void deliverInPieces(size_t bytes, std::function<void()> each = nullptr);

	/* Wrappers received (raw), data stages received, status wrappers sent. */
	std::vector<Bytes> wrappers() const;
	std::vector<Bytes> dataReceived() const;
	std::vector<Bytes> statusSent() const;
	unsigned clearHalts(uint8_t endpoint) const;
	/* Transfers ended on the endpoint, failed ones included. */
	unsigned attempts(uint8_t endpoint) const;
	/* IN transfers served with data. */
	unsigned inTransfers() const;
	std::string protocolError() const;

	int onOut(uint8_t endpoint, const uint8_t *data, size_t length) override;
	int onIn(uint8_t endpoint, size_t capacity, std::vector<uint8_t> &reply) override;
	void onClearHalt(uint8_t endpoint) override;

private:
	struct Message {
		Bytes bytes;
		bool status = false;
	};

	bool takeFailure(Stage stage, int &status);
	void startCommand(const Bytes &wrapper);
	void finishCommand(ScsiCommand command);
	void queueStatus(uint32_t tag, uint32_t residue, uint8_t status);
	bool busyLocked() const;

	ScsiDeviceSim &device_;
	const uint8_t in_;
	const uint8_t out_;
	const size_t packetSize_;

	mutable std::mutex mutex_;
	std::map<Stage, std::deque<int>> failures_;
	std::map<uint8_t, bool> held_;
	std::map<uint8_t, unsigned> clearHalts_;
	std::map<uint8_t, unsigned> attempts_;
	std::vector<StatusFault> faults_;
	size_t piece_ = 0;
	std::function<void()> each_;

	/* Command in progress. */
	bool dataOutPending_ = false;
	uint32_t tag_ = 0;
	uint32_t expected_ = 0;
	ScsiCommand pending_;
	std::deque<Message> inMessages_;
	size_t inOffset_ = 0; /* into the front message */

	std::vector<Bytes> wrappers_;
	std::vector<Bytes> dataReceived_;
	std::vector<Bytes> statusSent_;
	unsigned inTransfers_ = 0;
	std::string protocolError_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
