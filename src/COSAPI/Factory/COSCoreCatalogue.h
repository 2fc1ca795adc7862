/* The catalogue behind the factory: one row per device type that has a
 * Core, naming the Core (through its maker) and the fixed arguments the
 * factory passes. A device type without a row has no Core. */
#ifndef COSAPI_FACTORY_COSCORECATALOGUE_H
#define COSAPI_FACTORY_COSCORECATALOGUE_H

#include <cstdint>

#include "COSAPI/COSAPIType.h"

class CommonCore;

/* Fixed construction arguments; each Core reads the ones it takes. */
struct CoreArgs {
	uint64_t writeSleepMs = 0; /* the adapter sleeps this long after each write */
	uint8_t replyFlag = 0;     /* the loader switch expects a reply */
	uint8_t waitInterrupt = 0; /* the adapter waits for an interrupt before a reply */
	bool ledFlag = false;      /* the fingerprint API runs the LED actions */
	bool channelFlag = false;  /* commands carry the adapter's channel key */
	bool lowPowerPrefix = false;
	uint8_t extraRead = 0;  /* forced HID extra-read byte */
	unsigned sensorSet = 0; /* sensor parameter set, 1-based; 0 none */
};

/* Builds the row's Core for the device type with the row's arguments. */
using CoreMaker = CommonCore *(*)(_COSAPI_COSTYPE costype, const CoreArgs &args);

struct CoreRow {
	_COSAPI_COSTYPE costype;
	CoreMaker make;
	CoreArgs args;
};

namespace cosapi {

/* The row of a device type (a test row first, then the catalogue's). */
bool findCoreRow(_COSAPI_COSTYPE costype, CoreRow &row);

} /* namespace cosapi */

#endif
