/*
 * Turns the driver's shared configuration into the device side's DriverSettings and backs the
 * firmware, calibration and firmware-enrolled-finger steps of a device session. Every read of the
 * configuration runs inside ConfigManager::withCurConfig, and the callback's result is passed
 * back, so the tree is only touched while that call holds it. Firmware updates all go through one
 * FirmwareUpdater, and m_updateLock serializes them. Calibration is handed to a serial-keyed
 * helper, with the device's own calibrate call as the action. The finger lookup copies the user's
 * entry out of the tree first and only then talks to the device.
 */
#include "devices/ConfiguredDeviceSupport.h"

#include "devices/CosapiFirmwareOps.h"
#include "devices/FingerDevice.h"
#include "devices/FirmwareUpdater.h"
#include "devices/deviceConfig/ConfigManager.h"
#include "devices/deviceConfig/DevConfigAll.h"
#include "devices/deviceConfig/DevConfigDriverConfig.h"
#include "devices/deviceConfig/DevConfigSupportCOSType.h"
#include "devices/deviceConfig/DevConfigUSBID.h"
#include "devices/deviceConfig/bios_info/BiosFingerLookup.h"
#include "kvbio_util_flags.h"

// m_firmwareOps is declared before m_updater, so it is built first and the reference the updater
// keeps to it is valid. Swapping the two declarations would hand the updater a reference to an
// object not yet built.
ConfiguredDeviceSupport::ConfiguredDeviceSupport()
	: m_firmwareOps(std::make_unique<CosapiFirmwareOps>()),
	  m_updater(std::make_unique<FirmwareUpdater>(*m_firmwareOps, builtin_firmware_table()))
{
}

ConfiguredDeviceSupport::~ConfiguredDeviceSupport() = default;

COSRet ConfiguredDeviceSupport::settings(DriverSettings &out)
{
	// The copy runs inside withCurConfig, so it reads the tree while that call holds it, and its
	// result becomes the result of settings.
	return ConfigManager::getInstance()->withCurConfig(
		[&out](DevConfigAll &config) { return copySettings(config, out); });
}

COSRet ConfiguredDeviceSupport::copySettings(const DevConfigAll &cfg, DriverSettings &out)
{
	const DevConfigAll *config = &cfg;
	// Reset first so that a reused DriverSettings keeps no entries from an earlier call; the
	// vectors below are only appended to.
	out = DriverSettings{};
	out.hardwareType = static_cast<uint32_t>(config->getHardwareType());
	for (size_t i = 0; i < config->getUSBIDTableCount(); ++i) {
		const DevConfigUSBID *id = config->getUSBID(i);
		// Null table entries are skipped, so usbIds can hold fewer entries than getUSBIDTableCount
		// reports.
		if (id)
			out.usbIds.push_back({ id->getVID(), id->getPID(), id->getDesc() });
	}
	// Without a driver section the two names stay empty and all six type codes stay zero.
	if (const DevConfigDriverConfig *driver = config->getDriverConfig()) {
		out.deviceName = driver->getDeviceName();
		out.fullName = driver->getFullName();
		out.typeCodes[0] = driver->getBioType();
		out.typeCodes[1] = driver->getStoType();
		out.typeCodes[2] = driver->getEigType();
		out.typeCodes[3] = driver->getVerType();
		out.typeCodes[4] = driver->getIdType();
		out.typeCodes[5] = driver->getBusType();
	}
	for (size_t i = 0; i < config->getSupportPIDCount(); ++i)
		out.supportPids.push_back(config->getSupportPID(i));
	for (size_t i = 0; i < config->getSupportCOSTypeCount(); ++i) {
		const DevConfigSupportCOSType *type = config->getSupportCOSType(i);
		if (!type)
			continue;
		CosTypeOptions options;
		options.cosType = type->getCOSType();
		options.snBinding = type->getSnBinding();
		options.maxUserRecordCount = type->get_max_user_record_count();
		options.maxTotalRecordCount = type->get_max_total_record_count();
		options.startEnrollIdValid = type->get_start_enroll_id_valid();
		options.startEnrollId = type->get_start_enroll_id();
		options.syncDeviceRecords = type->get_sync_device_records();
		options.recordIsVector = type->get_record_is_vector();
		options.supportUsbSelectiveSuspend = type->get_support_usb_selective_suspend();
		options.verifyBeforeEnroll = type->get_verify_before_enroll();
		out.cosTypes.push_back(options);
	}
	out.uartBaudrate = static_cast<uint32_t>(config->getUartBaudrate());
	for (size_t i = 0; i < config->getUartPathCount(); ++i)
		if (const std::string *path = config->getUartPath(i))
			out.uartPaths.push_back(*path);
	out.biosFingerMode = config->getBiosFingers().isBiosMode();
	out.captureImages = config->getCaptureImages();
	return COS_OK;
}

COSRet ConfiguredDeviceSupport::tryUpdateFirmware(_COSAPI_ENUM_ELEMENT &element,
						  _cosDeviceContext &ctx)
{
	// Held over the whole update, so two connections on different threads never run the firmware
	// step at once.
	std::lock_guard<std::mutex> lock(m_updateLock);
	return m_updater->try_update_firmware(element, ctx);
}

COSRet ConfiguredDeviceSupport::smartCalibrate(FingerDevice &device)
{
	const _COSAPI_DevInfo *info = device.getDevInfo();
	// The serial bytes are the ones connect stored, which hold the chip id when the module reports
	// one. The lambda lets the helper run the device's calibration itself.
	return KVBio_Util_SmartCalibrateSerial(info->pbSerialNumber, sizeof(info->pbSerialNumber),
					       [&device]() { return device.calibrate(); });
}

COSRet ConfiguredDeviceSupport::biosFingerRecords(int uid, FingerDevice &device,
						  _COSAPI_FPRecord **records, size_t *count)
{
	/* A copy of the user's entry: the tree may change under another
	 * thread's append while the device is asked. */
	DevConfigBIOSFinger::userDetail finger;
	COSRet ret = ConfigManager::getInstance()->withCurConfig([&](DevConfigAll &config) {
		const DevConfigBIOSFinger::userDetail *found = nullptr;
		COSRet r = BiosFingerLookup::findUserFinger(static_cast<uid_t>(uid), config, &found);
		if (r == COS_OK)
			finger = *found;
		return r;
	});
	// A user with no entry, or a failed lookup, returns before the device is asked anything.
	if (ret != COS_OK)
		return ret;
	_COSAPI_FPRecord *onDevice = nullptr;
	size_t onDeviceCount = 0;
	ret = device.getFPList(&onDevice, &onDeviceCount);
	if (ret != COS_OK)
		return ret;
	// On success the caller owns a one-record list and frees it with freeFPList(list, 1). The
	// device's own list is released on every path once the match has run.
	_COSAPI_FPRecord *out = nullptr;
	ret = FingerDevice::newFPList(1, &out);
	if (ret == COS_OK) {
		const _COSAPI_DevInfo *info = device.getDevInfo();
		ret = BiosFingerLookup::matchDeviceRecord(finger, onDevice, onDeviceCount,
							  info->pbSerialNumber,
							  sizeof(info->pbSerialNumber), out);
	}
	FingerDevice::freeFPList(onDevice, onDeviceCount);
	if (ret != COS_OK) {
		FingerDevice::freeFPList(out, 1);
		return ret;
	}
	*records = out;
	*count = 1;
	return COS_OK;
}
