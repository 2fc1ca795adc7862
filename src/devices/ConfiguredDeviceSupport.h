/* The production DeviceSupport: the driver's JSON configuration, the
 * firmware step and the one-time calibration. */
#ifndef DEVICES_CONFIGUREDDEVICESUPPORT_H
#define DEVICES_CONFIGUREDDEVICESUPPORT_H

#include <memory>
#include <mutex>

#include "devices/DeviceSupport.h"

class DevConfigAll;

class CosapiFirmwareOps;
class FirmwareUpdater;

class ConfiguredDeviceSupport : public DeviceSupport
{
public:
	ConfiguredDeviceSupport();
	~ConfiguredDeviceSupport() override;

	COSRet settings(DriverSettings &out) override;
	COSRet tryUpdateFirmware(_COSAPI_ENUM_ELEMENT &element, _cosDeviceContext &ctx) override;
	COSRet smartCalibrate(FingerDevice &device) override;
	COSRet biosFingerRecords(int uid, FingerDevice &device, _COSAPI_FPRecord **records,
				 size_t *count) override;

private:
	/* Static and given the tree by reference, so it touches no member and can run inside the
	   withCurConfig callback. */
	static COSRet copySettings(const DevConfigAll &config, DriverSettings &out);
	/* Must stay declared before m_updater, which is built with a reference to it. */
	std::unique_ptr<CosapiFirmwareOps> m_firmwareOps;
	std::unique_ptr<FirmwareUpdater> m_updater;
	/* Taken by tryUpdateFirmware around each update. */
	std::mutex m_updateLock;
};

#endif
