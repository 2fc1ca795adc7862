/* Device API of a match-on-chip fingerprint module on a UART, for the
 * operations that need no status mapping: the boot-loader switch and raw
 * commands. It reports no device information. DevAPI_SerialMOCFPModule adds
 * the rest. The transport belongs to the connection. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_SERIALMOCFPMODULEPURE_H
#define COSAPI_DEVICEAPI_DEVAPI_SERIALMOCFPMODULEPURE_H

#include "COSAPI/DeviceAPI/SerialFPModuleCommandAPI.h"
#include "COSAPI/DeviceAPI/SerialFPModuleLoaderSwitch.h"

/* The switch is written on the active channel; the module resets without
 * answering. */
class DevAPI_SerialMOCFPModulePure : public SerialFPModuleLoaderSwitch<SerialFPModuleCommandAPI>
{
public:
	explicit DevAPI_SerialMOCFPModulePure(BaseAPIEx_SerialFPModule *transport);
	~DevAPI_SerialMOCFPModulePure() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
};

#endif
