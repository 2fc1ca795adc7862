/* Finds the firmware-enrolled finger of a system user: the uid's login name
 * among the configured firmware fingers, then that finger's slot among the
 * device's records. The driver's list readers wrap these around the
 * device's finger list. */
#ifndef DEVICES_DEVICECONFIG_BIOS_INFO_BIOSFINGERLOOKUP_H
#define DEVICES_DEVICECONFIG_BIOS_INFO_BIOSFINGERLOOKUP_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "COSAPI/COSAPIType.h"
#include "COSAPI/COSRet.h"
#include "devices/deviceConfig/DevConfigAll.h"

class BiosFingerLookup
{
public:
	/* NOT_SUPPORTED when the uid is unknown, the mode is off or no firmware
	 * finger belongs to the user. */
	static COSRet findUserFinger(uid_t uid, const DevConfigAll &config,
				     const DevConfigBIOSFinger::userDetail **finger);

	/* The finger's index record when the device holds that slot. A serial
	 * mismatch is logged, not refused. DEV_DATA_NOT_FOUND for an empty list
	 * or a missing slot, NOT_SUPPORTED for template records. */
	static COSRet matchDeviceRecord(const DevConfigBIOSFinger::userDetail &finger,
					const _COSAPI_FPRecord *records, size_t count,
					const uint8_t *deviceSerial, size_t serialLength,
					_COSAPI_FPRecord *out);
};

#endif
