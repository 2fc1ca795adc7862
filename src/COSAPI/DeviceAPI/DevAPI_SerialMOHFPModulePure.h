/* Device API of a match-on-host fingerprint module on a UART (also the
 * serial sensor-only and firmware-enrolled modules), for raw commands only:
 * it reports no device information. DevAPI_SerialMOHFPModule adds the rest.
 * The transport belongs to the connection. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_SERIALMOHFPMODULEPURE_H
#define COSAPI_DEVICEAPI_DEVAPI_SERIALMOHFPMODULEPURE_H

#include "COSAPI/API/DevAPI.h"
#include "COSAPI/DeviceAPI/SerialFPModuleDevOps.h"

class BaseAPIEx_SerialFPModule;

class DevAPI_SerialMOHFPModulePure : public DevAPI
{
public:
	explicit DevAPI_SerialMOHFPModulePure(BaseAPIEx_SerialFPModule *transport);
	~DevAPI_SerialMOHFPModulePure() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	COSRet sendCommand(void *handle, void *context, ...) override;
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...) override;

	COSRet sendCommand(void *handle, void *context, const unsigned char *data, size_t length,
			   unsigned char *output, size_t *outputLength);
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type,
			     const unsigned char *data, size_t length, unsigned char *output,
			     size_t *outputLength);

protected:
	BaseAPIEx_SerialFPModule *transport_;
	SerialFPModuleDevOps ops_;
};

#endif
