/* Device API of a match-on-host fingerprint module on a UART (also the
 * serial sensor-only and firmware-enrolled modules), for raw commands only:
 * it reports no device information. DevAPI_SerialMOHFPModule adds the rest.
 * The transport belongs to the connection. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_SERIALMOHFPMODULEPURE_H
#define COSAPI_DEVICEAPI_DEVAPI_SERIALMOHFPMODULEPURE_H

#include "COSAPI/DeviceAPI/SerialFPModuleCommandAPI.h"

class DevAPI_SerialMOHFPModulePure : public SerialFPModuleCommandAPI
{
public:
	explicit DevAPI_SerialMOHFPModulePure(BaseAPIEx_SerialFPModule *transport);
	~DevAPI_SerialMOHFPModulePure() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
};

#endif
