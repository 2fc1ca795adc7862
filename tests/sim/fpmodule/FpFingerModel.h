/* The finger side of a match-on-chip module, for tests: numbered slots with
 * a capacity, start-then-poll enrolment, verification and identification
 * driven by scripted touches, abort, calibration, the index tables, the
 * 64-byte-per-slot data area and sensor images. It sits in front of an
 * FpDeviceModel (which keeps answering the device commands) as the
 * simulator's handler; scripted replies of the simulator still come first,
 * which is how tests make the module go silent, answer with a bad CRC or a
 * cut-short frame, or drop off the bus mid-poll.
 *
 *   FpModuleSim sim(FpModuleSim::Link::Usb);
 *   FpDeviceModel device(sim);
 *   FpFingerModel fingers(sim, &device);
 *   fingers.touch({ Touch::good(7), Touch::badImage(), Touch::good(7) });
 *   ... host sends 0x31 (slot 3, 2 touches), polls 0xF1 ...
 *   fingers.slotFinger(3)                 // 7: finger 7 is enrolled in slot 3
 *
 * A finger is a number; a slot holds the finger enrolled into it. Each state
 * query while an operation runs takes the next touch (none left: the module
 * is still waiting). Enrolment takes good touches until the sample count of
 * the start command is reached; verification and identification end at the
 * first good touch, matching when the touched finger is in the slot (in the
 * first listed slot holding it). The final answer stays until the next
 * start. After 0xF2 the state query answers "cancelled" (after a number
 * of "waiting" answers, for a firmware that is slow to take the abort). */
#ifndef TESTS_SIM_FPMODULE_FPFINGERMODEL_H
#define TESTS_SIM_FPMODULE_FPFINGERMODEL_H

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "sim/fpmodule/FpModuleSim.h"

namespace cosapi {
namespace sim {

class FpDeviceModel;

struct Touch {
	enum class Kind { Good, BadImage, NoFinger, Redundant, Waiting };
	Kind kind = Kind::Waiting;
	int finger = 0;

	static Touch good(int finger) { return Touch{ Kind::Good, finger }; }
	static Touch badImage() { return Touch{ Kind::BadImage, 0 }; }
	static Touch noFinger() { return Touch{ Kind::NoFinger, 0 }; }
	/* The same spot as the touch before: not counted. */
	static Touch redundant() { return Touch{ Kind::Redundant, 0 }; }
	static Touch waiting() { return Touch{ Kind::Waiting, 0 }; }
};

/* What the module is built with. */
struct FpFingerConfig {
	size_t capacity = 100;
	/* Bytes of the 0x1F and 0x1E replies (at least capacity / 8). */
	size_t tableBytes = 32;
	bool dataArea = false;
	uint16_t score = 500;
	/* Bytes of the images of kinds 0, 1 and 2. */
	size_t imageSize = 1024;
};

class FpFingerModel
{
public:
	/* Status bytes of the module's answers. */
	static constexpr uint8_t kOk = 0x00;
	static constexpr uint8_t kWaiting = 0xF0;
	static constexpr uint8_t kNoMatch = 0xE2;
	static constexpr uint8_t kCancelled = 0xF3;
	static constexpr uint8_t kGoodFinger = 0xE4;
	static constexpr uint8_t kRedundant = 0xE5;
	static constexpr uint8_t kBadImage = 0xE6;
	static constexpr uint8_t kNoFinger = 0xE7;
	static constexpr uint8_t kNoOperation = 0xFB;
	static constexpr uint8_t kRefused = 0xFC;

	using Config = FpFingerConfig;

	enum class Operation { None, Enrol, Verify, Identify };

	/* Becomes sim's handler, handing on to device (may be null) what it
	 * does not answer; restores device as handler when it goes. */
	FpFingerModel(FpModuleSim &sim, FpDeviceModel *device);
	FpFingerModel(FpModuleSim &sim, FpDeviceModel *device, const Config &config);
	~FpFingerModel();

	FpFingerModel(const FpFingerModel &) = delete;
	FpFingerModel &operator=(const FpFingerModel &) = delete;

	/* Appends touches for the state queries to take. */
	void touch(const std::vector<Touch> &touches);
	/* Drops the touches not taken yet (the finger left the sensor). */
	void clearTouches();
	/* From now on, the first this many state queries after an abort still
	 * answer "waiting" at once before the cancellation. */
	void answerWaitingAfterAbort(size_t queries);
	void setSlot(size_t slot, int finger);
	void setBiosSlot(size_t slot, int finger);
	/* The image the chunked capture (0x46, 0x47) hands out; by default
	 * imageSize bytes of a fixed pattern. */
	void setChunkedImage(const Bytes &image);

	/* --- what the module holds --- */
	std::optional<int> slotFinger(size_t slot) const;
	size_t usedSlots() const;
	Operation operation() const;
	size_t aborts() const;
	size_t calibrations() const;
	/* The last start command's sample count and option byte. */
	uint8_t lastSampleCount() const;
	uint8_t lastOptions() const;
	std::vector<uint8_t> dataArea() const;

private:
	FpReply answer(const FpRequest &request);
	FpReply startEnrol(const Bytes &data);
	FpReply startVerify(const Bytes &data);
	FpReply startIdentify(const Bytes &data);
	FpReply poll();
	FpReply table(const std::map<size_t, int> &slots) const;
	FpReply matchAgainst(const std::vector<size_t> &candidates, int finger);

	FpModuleSim &sim_;
	FpDeviceModel *device_;
	Config config_;
	mutable std::mutex mutex_;
	std::map<size_t, int> slots_;
	std::map<size_t, int> biosSlots_;
	std::deque<Touch> touches_;
	Operation op_ = Operation::None;
	std::optional<FpReply> final_;
	size_t target_ = 0;
	uint8_t samplesWanted_ = 0;
	uint8_t samplesTaken_ = 0;
	uint8_t options_ = 0;
	std::optional<int> enrolFinger_;
	std::vector<size_t> candidates_;
	size_t aborts_ = 0;
	size_t waitingAfterAbort_ = 0;
	size_t waitsLeft_ = 0;
	size_t calibrations_ = 0;
	std::vector<uint8_t> data_;
	int chunkCount_ = -1;
	std::optional<Bytes> chunkedImage_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
