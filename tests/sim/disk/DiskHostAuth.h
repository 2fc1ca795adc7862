/* The host authentication a disk checks: it hands out a random sector
 * whose bytes 32-63 are the challenge; the host answers r (32 bytes) and
 * E = AES-256-ECB(key, challenge ^ r). The disk keeps its verdict to
 * itself: the host learns it from the commands that follow. A challenge
 * answers one authentication. Not locked: the owning model holds its own
 * lock. */
#ifndef TESTS_SIM_DISK_DISKHOSTAUTH_H
#define TESTS_SIM_DISK_DISKHOSTAUTH_H

#include <array>
#include <optional>

#include "sim/disk/DiskModelCommon.h"

namespace cosapi {
namespace sim {

class DiskHostAuth
{
public:
	using Keys = std::array<DiskBytes, 2>;

	DiskBytes challengeSector();
	bool check(const Keys &keys, uint8_t selector, const DiskBytes &data) const;
	/* Spends the challenge and keeps the verdict; returns it. */
	bool settle(bool ok);
	const std::optional<bool> &verdict() const { return verdict_; }

private:
	DiskBytes challenge_;
	std::optional<bool> verdict_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
