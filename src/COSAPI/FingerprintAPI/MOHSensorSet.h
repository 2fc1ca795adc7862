/* The sensor parameter set of a match-on-host module: the sensor's name
 * (its decision-data directory), the algorithm's sensor type, the enrolment
 * sample count, and the geometry of image preparation (raw image from the
 * module, optional centred crop, transposition, rescale to the output). */
#ifndef COSAPI_FINGERPRINTAPI_MOHSENSORSET_H
#define COSAPI_FINGERPRINTAPI_MOHSENSORSET_H

#include <cstdint>
#include <string>

struct MOHSensorSet {
	std::string dirName;
	uint32_t sensorType = 0;
	uint64_t enrollSamples = 0;
	uint64_t rawW = 0, rawH = 0;
	uint64_t cropW = 0, cropH = 0;
	uint64_t outW = 0, outH = 0;
	bool rotate = false, rescale = false, crop = false;
};

#endif
