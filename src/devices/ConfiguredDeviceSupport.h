/* The production DeviceSupport: the driver's JSON configuration, the
 * firmware step and the one-time calibration. */
#ifndef DEVICES_CONFIGUREDDEVICESUPPORT_H
#define DEVICES_CONFIGUREDDEVICESUPPORT_H

#include "devices/DeviceSupport.h"

class ConfiguredDeviceSupport : public DeviceSupport
{
public:
	COSRet settings(DriverSettings &out) override;
	COSRet tryUpdateFirmware(_COSAPI_ENUM_ELEMENT &element, _cosDeviceContext &ctx) override;
	COSRet smartCalibrate(FingerDevice &device) override;
};

#endif
