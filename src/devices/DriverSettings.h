/* A snapshot of the driver configuration as the device side reads it. */
#ifndef DEVICES_DRIVERSETTINGS_H
#define DEVICES_DRIVERSETTINGS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "COSAPI/COSAPIType.h"

/* Options of one supported device type. */
struct CosTypeOptions {
	_COSAPI_COSTYPE cosType = 0;
	uint8_t snBinding = 0;
	size_t maxUserRecordCount = 0;
	size_t maxTotalRecordCount = 0;
	uint8_t startEnrollIdValid = 0;
	size_t startEnrollId = 0;
	uint8_t syncDeviceRecords = 1;
	uint8_t recordIsVector = 0;
	uint8_t supportUsbSelectiveSuspend = 0;
	uint8_t verifyBeforeEnroll = 0;
};

struct UsbIdEntry {
	uint16_t vid = 0;
	uint16_t pid = 0;
	std::string description;
};

struct DriverSettings {
	enum HardwareType : uint32_t { Invalid = 0, Usb = 1, Uart = 2 };
	uint32_t hardwareType = Invalid;
	std::vector<UsbIdEntry> usbIds;
	std::string deviceName;
	std::string fullName;
	/* bio, storage, feature, verification, identification and bus type. */
	uint8_t typeCodes[6] = {};
	std::vector<_COSAPI_PID> supportPids;
	std::vector<CosTypeOptions> cosTypes;
	uint32_t uartBaudrate = 0;
	std::vector<std::string> uartPaths;
	bool biosFingerMode = false;
	/* Match-on-host modules keep their prepared images (sealed). */
	bool captureImages = false;

	const CosTypeOptions *findCosType(_COSAPI_COSTYPE cosType) const
	{
		for (const CosTypeOptions &options : cosTypes)
			if (options.cosType == cosType)
				return &options;
		return nullptr;
	}
};

#endif
