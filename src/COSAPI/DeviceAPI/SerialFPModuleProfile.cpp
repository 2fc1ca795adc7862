#include "COSAPI/DeviceAPI/SerialFPModuleProfile.h"

#include "COSAPI/DeviceAPI/SerialFPModuleDevCmd.h"

using namespace cosapi::fpdev::serial;

namespace {

constexpr SerialFPModuleExchange retrying(uint32_t timeoutMs = kCallersTimeout)
{
	return { true, timeoutMs };
}

constexpr SerialFPModuleExchange single(uint32_t timeoutMs = kCallersTimeout)
{
	return { false, timeoutMs };
}

} /* namespace */

const SerialFPModuleProfile &SerialFPModuleProfile::moc()
{
	static const SerialFPModuleProfile profile = {
		retrying(kInfoTimeoutMs),   /* info */
		retrying(kInfoTimeoutMs),   /* moduleValue */
		single(kInfoTimeoutMs),     /* productAndVersion */
		retrying(kFormatTimeoutMs), /* format */
		retrying(kKeyTimeoutMs),    /* sign */
		retrying(kInfoTimeoutMs),   /* start */
		retrying(kKeyTimeoutMs),    /* setKey */
		retrying(kKeyTimeoutMs),    /* importKey */
		retrying(),                 /* clear */
		single(),                   /* loader (written only) */
		retrying(),                 /* switchSerial */
		retrying(),                 /* writeSN */
		retrying(kMocCalibrateTimeoutMs),
		true, false, true, true, false, false,
	};
	return profile;
}

const SerialFPModuleProfile &SerialFPModuleProfile::moh()
{
	static const SerialFPModuleProfile profile = {
		retrying(), /* info */
		retrying(), /* moduleValue: not sent */
		single(),   /* productAndVersion */
		retrying(), /* format: not offered */
		retrying(), /* sign */
		retrying(), /* start */
		retrying(), /* setKey */
		retrying(), /* importKey: not offered */
		retrying(), /* clear */
		single(),   /* loader (written only) */
		retrying(), /* switchSerial */
		retrying(), /* writeSN */
		retrying(kMohCalibrateTimeoutMs),
		false, true, true, true, true, false,
	};
	return profile;
}

const SerialFPModuleProfile &SerialFPModuleProfile::moh80()
{
	static const SerialFPModuleProfile profile = {
		single(), single(), single(), single(), single(), single(), single(),
		single(), single(), single(), single(), single(), single(),
		false, true, false, false, false, true,
	};
	return profile;
}

const SerialFPModuleProfile &SerialFPModuleProfile::mohg3()
{
	static const SerialFPModuleProfile profile = {
		single(kInfoTimeoutMs),     /* info */
		single(),                   /* moduleValue: not sent */
		single(kInfoTimeoutMs),     /* productAndVersion */
		single(),                   /* format: not offered */
		single(),                   /* sign */
		single(),                   /* start */
		single(),                   /* setKey */
		single(),                   /* importKey */
		single(kG3ClearTimeoutMs),  /* clear */
		single(),                   /* loader */
		single(),                   /* switchSerial: not offered */
		single(),                   /* writeSN: not offered */
		single(),                   /* calibrate: not offered */
		false, true, false, false, false, false,
	};
	return profile;
}
