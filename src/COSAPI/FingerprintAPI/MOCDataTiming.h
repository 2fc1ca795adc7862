/* Time-outs of the data-area modules' commands, milliseconds; 0 leaves
 * the caller's context as it is. */
#ifndef COSAPI_FINGERPRINTAPI_MOCDATATIMING_H
#define COSAPI_FINGERPRINTAPI_MOCDATATIMING_H

#include <cstdint>

#include "COSAPI/FingerprintAPI/FPAPI_MOCModule.h"

namespace cosapi {
namespace mocdata {

inline uint64_t fixedTimeoutMs(FPAPI_MOCModule::Command command)
{
	using C = FPAPI_MOCModule::Command;
	switch (command) {
	case C::State:
	case C::VerifyState:
		return 2000;
	case C::Calibrate: return 5000;
	case C::Abort: return 1000;
	case C::Image: return 60000;
	default: return 0;
	}
}

/* USB: the bound of a command that takes the caller's context when the
 * caller gives no time-out. */
inline uint64_t usbBoundMs(FPAPI_MOCModule::Command command)
{
	return command == FPAPI_MOCModule::Command::Delete ? 10000 : 5000;
}

} /* namespace mocdata */
} /* namespace cosapi */

#endif
