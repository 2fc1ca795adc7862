/* Device API of a match-on-host fingerprint module on a UART (also the
 * serial sensor-only and firmware-enrolled modules) with the SM4 secure
 * channel held in the serial adapter: device information (the record
 * fields are fixed: the host keeps the templates), channel start after the
 * line calibration, arming, SM2 signing, firmware clear, boot-loader
 * switch, serial number and the module's line speed. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_SERIALMOHFPMODULE_H
#define COSAPI_DEVICEAPI_DEVAPI_SERIALMOHFPMODULE_H

#include "COSAPI/DeviceAPI/DevAPI_SerialMOHFPModulePure.h"
#include "COSAPI/DeviceAPI/SerialFPModuleLoaderSwitch.h"
#include "COSAPI/DeviceAPI/SerialFPModuleSecureAPI.h"

/* The loader switch is written on the active channel; the module resets
 * without answering. */
class DevAPI_SerialMOHFPModule
	: public SerialFPModuleLoaderSwitch<SerialFPModuleSecureAPI<DevAPI_SerialMOHFPModulePure>>
{
public:
	DevAPI_SerialMOHFPModule(BaseAPIEx_SerialFPModule *transport, _COSAPI_COSTYPE costype);
	~DevAPI_SerialMOHFPModule() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
};

#endif
