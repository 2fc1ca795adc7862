/* The VERIN fingerprint disk's controller as the host reaches it: module
 * frames in HID reports (plug it into a HidKeySim). It hands out a fresh
 * challenge per request, checks PIN blocks against its PIN (five tries, then
 * locked), changes the PIN and locks the protected partition. It reads and
 * writes frames with its own codec and holds its own copy of the position
 * tables it shares with the host.
 *
 *   HidKeySim hid;
 *   VerinDiskModel disk(hid);
 *   HidKeyUsbEndpoint endpoint(hid);
 */
#ifndef TESTS_SIM_DISK_VERINDISKMODEL_H
#define TESTS_SIM_DISK_VERINDISKMODEL_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "sim/hidkey/HidKeySim.h"

namespace cosapi {
namespace sim {

class VerinDiskModel
{
public:
	using Bytes = std::vector<uint8_t>;
	static constexpr unsigned kTries = 5;

	/* Becomes hid's handler; hid must outlive the model's use. */
	explicit VerinDiskModel(HidKeySim &hid);
	~VerinDiskModel();

	VerinDiskModel(const VerinDiskModel &) = delete;
	VerinDiskModel &operator=(const VerinDiskModel &) = delete;

	void setPin(const Bytes &pin);
	Bytes pin() const;
	unsigned triesLeft() const;
	bool locked() const;

	/* The next reply to this command goes out as these bytes instead of
	 * the real one (the command still takes effect). */
	void replaceReply(uint8_t command, const Bytes &raw);

	/* Command byte of every well-formed frame received, in order. */
	std::vector<uint8_t> commands() const;
	/* The 32-byte blocks of the verify and change frames, in order. */
	std::vector<Bytes> pinBlocks() const;
	/* The challenges handed out, in order. */
	std::vector<Bytes> challenges() const;
	/* Frames that broke the format. */
	size_t badFrames() const;

private:
	Bytes answer(const Bytes &request);
	Bytes onPinBlock(uint8_t command, const Bytes &block);

	HidKeySim &hid_;
	mutable std::mutex mutex_;
	Bytes pin_;
	unsigned tries_ = kTries;
	bool locked_ = false;
	std::optional<Bytes> pendingChallenge_;
	std::deque<std::pair<uint8_t, Bytes>> replacements_;
	std::vector<uint8_t> commands_;
	std::vector<Bytes> blocks_;
	std::vector<Bytes> challenges_;
	size_t badFrames_ = 0;
	uint32_t counter_ = 0x2545F491u;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
