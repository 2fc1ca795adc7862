/* One PIN of a disk model: its value, the tries left and whether the host
 * presented it. Verify takes the PIN; change takes old PIN, FF, new PIN. */
#ifndef TESTS_SIM_DISK_DISKPIN_H
#define TESTS_SIM_DISK_DISKPIN_H

#include "sim/disk/DiskModelCommon.h"

namespace cosapi {
namespace sim {

struct DiskPin {
	DiskBytes value;
	uint8_t tries = diskcommon::kMaxTries;
	bool verified = false;

	DiskSim::Answers verify(const DiskBytes &presented);
	/* `exhausted` is the status once no tries are left. */
	DiskSim::Answers change(const DiskBytes &body, uint8_t exhausted = diskcommon::kStateInvalid);
};

} /* namespace sim */
} /* namespace cosapi */

#endif
