#include "devices/ConfiguredDeviceSupport.h"

#include "devices/FingerDevice.h"

#if __has_include("devices/deviceConfig/ConfigManager.h")
#define KV_HAVE_CONFIG_MANAGER 1
#include "devices/deviceConfig/ConfigManager.h"
#endif

#ifdef KV_HAVE_CONFIG_MANAGER
COSRet ConfiguredDeviceSupport::settings(DriverSettings &out)
{
	DevConfigAll *config = nullptr;
	COSRet ret = ConfigManager::getInstance()->getCurConfig(&config);
	if (ret != COS_OK)
		return ret;
	out = DriverSettings{};
	out.hardwareType = static_cast<uint32_t>(config->getHardwareType());
	return COS_OK;
}
#else
/* Built before the configuration reader exists: nothing is configured. */
COSRet ConfiguredDeviceSupport::settings(DriverSettings &out)
{
	out = DriverSettings{};
	return COS_FILE_NOT_FOUND;
}
#endif

COSRet ConfiguredDeviceSupport::tryUpdateFirmware(_COSAPI_ENUM_ELEMENT &element,
						  _cosDeviceContext &ctx)
{
	(void)element;
	(void)ctx;
	return COS_OK;
}

COSRet ConfiguredDeviceSupport::smartCalibrate(FingerDevice &device)
{
	(void)device;
	return COS_OK;
}
