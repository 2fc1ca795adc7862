/* The device side of a SCSI disk for tests: it answers command blocks
 * (INQUIRY and TEST UNIT READY by itself, vendor commands through a
 * responder), records what the host sent, and can fail in the ways a
 * device and its driver do (check condition with sense data, bad status,
 * a failing request, commands that outlast their time-out).
 *
 * It plugs in under the SCSI generic transport through ScsiSimSystem (the
 * kernel's SG_IO half lives there) and under the Bulk-Only transport
 * through BulkOnlyDevice. Thread-safe. */
#ifndef TESTS_SIM_SCSI_SCSIDEVICESIM_H
#define TESTS_SIM_SCSI_SCSIDEVICESIM_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace cosapi {
namespace sim {

using ScsiBytes = std::vector<uint8_t>;

/* What the host sent with one command. */
struct ScsiCommand {
	ScsiBytes commandBlock;
	bool toDevice = false;   /* direction of the data stage */
	ScsiBytes dataOut;       /* data sent to the device */
	size_t dataInLength = 0; /* room for data from the device */
	uint8_t lun = 0;         /* Bulk-Only only */
	/* The SG_IO request as the host filled it (SCSI generic only). */
	unsigned timeoutMs = 0;
	int sgDirection = 0;        /* SG_DXFER_TO_DEV, SG_DXFER_FROM_DEV, ... */
	unsigned sgDataLength = 0;  /* dxfer_len */
	bool sgDataPointer = false; /* dxferp set */
	unsigned sgSenseRoom = 0;   /* mx_sb_len */
};

/* How the device (and its driver) answers. */
struct ScsiReply {
	uint8_t status = 0; /* SCSI status: 0 GOOD, 2 CHECK CONDITION */
	ScsiBytes data;     /* data for the host, at most what it has room for */
	ScsiBytes sense;
	/* The sense length the driver reports; -1: what it really wrote. */
	int reportedSenseLength = -1;
	uint16_t hostStatus = 0;
	uint16_t driverStatus = 0;
	/* The driver's info word; -1: check condition bit set for any non-zero
	 * status, as the kernel does. */
	int info = -1;
	/* Non-zero: the SG_IO request itself fails with this errno. */
	int requestErrno = 0;
	/* How long the device works on the command; beyond the request's
	 * time-out the driver aborts it. */
	unsigned latencyMs = 0;
};

class ScsiDeviceSim
{
public:
	using Responder = std::function<ScsiReply(const ScsiCommand &)>;

	static constexpr uint8_t kGood = 0x00;
	static constexpr uint8_t kCheckCondition = 0x02;

	explicit ScsiDeviceSim(const std::string &vendor = "KRVN", const std::string &product = "Disk");

	/* Commands other than INQUIRY and TEST UNIT READY; without a responder
	 * they end in CHECK CONDITION, ILLEGAL REQUEST, invalid opcode. */
	void respondWith(Responder responder);
	/* Each command keeps the device this long (real time), so that
	 * overlapping commands from several threads would show. */
	void setDwell(std::chrono::microseconds dwell);

	/* The device's answer to one command. */
	ScsiReply execute(const ScsiCommand &command);

	std::vector<ScsiCommand> commands() const;
	size_t commandCount() const;
	/* Most commands the device ever worked on at the same time. */
	unsigned maxConcurrent() const { return maxActive_.load(); }

	/* Fixed-format sense data: key, additional sense code and qualifier. */
	static ScsiBytes senseData(uint8_t key, uint8_t asc, uint8_t ascq);

private:
	ScsiBytes inquiryData() const;

	const std::string vendor_;
	const std::string product_;
	mutable std::mutex mutex_;
	Responder responder_;
	std::vector<ScsiCommand> commands_;
	std::chrono::microseconds dwell_{ 0 };
	std::atomic<unsigned> active_{ 0 };
	std::atomic<unsigned> maxActive_{ 0 };
};

} /* namespace sim */
} /* namespace cosapi */

#endif
