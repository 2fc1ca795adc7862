/* What a device session needs besides the device library: the driver
 * configuration and the firmware step run before each connection. */
#ifndef DEVICES_DEVICESUPPORT_H
#define DEVICES_DEVICESUPPORT_H

#include <cstddef>

#include "COSAPI/COSAPIType.h"
#include "devices/DriverSettings.h"

class FingerDevice;

class DeviceSupport
{
public:
	virtual ~DeviceSupport() = default;
	/* 0 with the settings filled, or the configuration's load failure. */
	virtual COSRet settings(DriverSettings &out) = 0;
	/* May replace the element with the re-enumerated module. */
	virtual COSRet tryUpdateFirmware(_COSAPI_ENUM_ELEMENT &element, _cosDeviceContext &ctx) = 0;
	/* Calibrates the sensor once per device serial. */
	virtual COSRet smartCalibrate(FingerDevice &device) = 0;
	/* The firmware-enrolled finger of a user, as a one-record list. */
	virtual COSRet biosFingerRecords(int uid, FingerDevice &device, _COSAPI_FPRecord **records,
					 size_t *count) = 0;
};

#endif
