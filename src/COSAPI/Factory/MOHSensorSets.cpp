/*
 * Looks up a fixed table of sensor parameter sets by number and copies the chosen entry out.
 */
#include "COSAPI/Factory/MOHSensorSets.h"

namespace cosapi {

bool mohSensorSet(unsigned number, MOHSensorSet &out)
{
	/* name, type, samples, raw, crop, output, rotate, rescale, crop */
	static const MOHSensorSet kSets[] = {
		{ "RE528", 29, 20, 120, 25, 0, 0, 120, 25, false, false, false },
		{ "RO520", 19, 16, 64, 80, 0, 0, 57, 46, true, true, false },
		{ "RO520", 19, 6, 64, 80, 0, 0, 57, 46, true, true, false },
		{ "RO520", 19, 12, 96, 112, 86, 107, 57, 46, true, true, true },
	};
	// Numbers are 1-based, so 1 gives kSets[0] and 4 gives kSets[3]. A number of 0 or above 4
	// returns false and leaves out untouched.
	if (number == 0 || number > sizeof(kSets) / sizeof(kSets[0]))
		return false;
	out = kSets[number - 1];
	return true;
}

} /* namespace cosapi */
