/*
 * Keeps the finger slots, their name entries and the set of slots ever verified. command() maps
 * each finger command to its answers and returns nothing for any other command. enrol() reserves
 * the slot at once and remembers it, so a cancel (04) can drop a finger whose enrolment did not
 * finish.
 */
#include "sim/disk/DiskFingerStore.h"

#include <algorithm>

namespace cosapi {
namespace sim {

using namespace diskcommon;

namespace {

constexpr uint8_t kGoodFinger = 0x21;

} /* namespace */

std::optional<uint8_t> DiskFingerStore::lowestFree() const
{
	uint8_t slot = 0;
	// Returns nothing only when every slot from 0 to 199 is taken.
	while (fingers_.count(slot) && slot < kSlots - 1)
		++slot;
	if (fingers_.count(slot))
		return std::nullopt;
	return slot;
}

DiskSim::Answers DiskFingerStore::enrol(uint8_t slot, unsigned touches)
{
	enrolling_ = slot;
	// The slot counts as enrolled from the start, before any touch answer is read.
	fingers_.insert(slot);
	DiskSim::Answers answers;
	// A touches value of 3 gives idle, good, idle, good, idle, OK; a value of 0 or 1 gives idle,
	// OK.
	for (unsigned t = 1; t < touches; ++t) {
		answers.push_back(DiskAnswer::idleSector());
		answers.push_back(DiskAnswer::withStatus(kGoodFinger));
	}
	answers.push_back(DiskAnswer::idleSector());
	answers.push_back(DiskAnswer::ok());
	return answers;
}

std::optional<DiskSim::Answers> DiskFingerStore::command(uint8_t command, const DiskBytes &body,
							 std::optional<uint8_t> present)
{
	switch (command) {
	case 0x02: { /* verify against every finger */
		DiskBytes matched;
		// Only the finger named by present matches; the answer body is empty when none does, and a
		// match is remembered as verified.
		if (present && fingers_.count(*present)) {
			matched.push_back(*present);
			verified_.insert(*present);
		}
		return DiskSim::Answers{ DiskAnswer::idleSector(), DiskAnswer::ok(matched) };
	}
	case 0x03:
		// An empty body clears every finger and name; otherwise the first byte names one slot.
		if (body.empty()) {
			fingers_.clear();
			names_.clear();
		} else {
			fingers_.erase(body[0]);
			names_.erase(body[0]);
		}
		return status(kOk);
	case 0x04: /* an enrolment in progress leaves no finger */
		if (enrolling_)
			fingers_.erase(*enrolling_);
		enrolling_.reset();
		return status(kOk);
	case 0x05:
		// Listing also ends any enrolment without removing its finger; the set yields slots in
		// ascending order.
		enrolling_.reset();
		return status(kOk, DiskBytes(fingers_.begin(), fingers_.end()));
	case 0x55:
		fingers_.clear();
		names_.clear();
		return status(kOk);
	case 0x56:
	case 0x57:
		return nameEntry(command, body);
	default:
		return std::nullopt;
	}
}

DiskSim::Answers DiskFingerStore::nameEntry(uint8_t command, const DiskBytes &body)
{
	if (body.size() < 4)
		return status(kBadData);
	// Offset and length are big-endian; e.g. offset 66 with length 33 selects slot 2.
	const size_t offset = static_cast<size_t>(body[0] << 8 | body[1]);
	const size_t length = static_cast<size_t>(body[2] << 8 | body[3]);
	if (offset % kEntry || length != kEntry || offset / kEntry >= kSlots)
		return status(kBadData);
	const uint8_t slot = static_cast<uint8_t>(offset / kEntry);
	if (command == 0x56) {
		auto it = names_.find(slot);
		return status(kOk, it == names_.end() ? DiskBytes(kEntry, 0x00) : it->second);
	}
	// A write carries exactly one entry, whose first byte, a name length, is at most 32.
	if (body.size() != 4 + kEntry || body[4] > 32)
		return status(kBadData);
	names_[slot] = DiskBytes(body.begin() + 4, body.end());
	return status(kOk);
}

std::string DiskFingerStore::name(uint8_t slot) const
{
	auto it = names_.find(slot);
	if (it == names_.end() || it->second.empty())
		return {};
	// The length byte is capped at the number of bytes that follow it.
	const size_t n = std::min<size_t>(it->second[0], it->second.size() - 1);
	return std::string(it->second.begin() + 1, it->second.begin() + 1 + static_cast<long>(n));
}

} /* namespace sim */
} /* namespace cosapi */
