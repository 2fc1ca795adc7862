/* The finger slots of a fingerprint disk: enrolment over several touches,
 * verification against every finger, removal, the list, and the 33-byte
 * name entries read and written by offset. Not locked: the owning model
 * holds its own lock. */
#ifndef TESTS_SIM_DISK_DISKFINGERSTORE_H
#define TESTS_SIM_DISK_DISKFINGERSTORE_H

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "sim/disk/DiskModelCommon.h"

namespace cosapi {
namespace sim {

class DiskFingerStore
{
public:
	static constexpr size_t kEntry = 33;
	static constexpr size_t kSlots = 200;

	std::optional<uint8_t> lowestFree() const;
	/* Each touch but the last is an idle read and a "good finger" answer. */
	DiskSim::Answers enrol(uint8_t slot, unsigned touches);
	/* Finger commands 02 to 05, 55, 56 and 57; nothing for any other. */
	std::optional<DiskSim::Answers> command(uint8_t command, const DiskBytes &body,
						std::optional<uint8_t> present);

	const std::set<uint8_t> &fingers() const { return fingers_; }
	bool verified(uint8_t slot) const { return verified_.count(slot) > 0; }
	bool anyVerified() const { return !verified_.empty(); }
	std::string name(uint8_t slot) const;

private:
	DiskSim::Answers nameEntry(uint8_t command, const DiskBytes &body);

	std::map<uint8_t, DiskBytes> names_;
	std::set<uint8_t> fingers_;
	std::optional<uint8_t> enrolling_;
	std::set<uint8_t> verified_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
