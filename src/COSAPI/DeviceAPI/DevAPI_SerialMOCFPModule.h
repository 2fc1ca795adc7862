/* Device API of a match-on-chip fingerprint module on a UART with the SM4
 * secure channel (held in the serial adapter and shared by every API object
 * of the connection): device information, channel start and arming,
 * formatting, SM2 signing, firmware clear, serial number, the module's line
 * speed and line calibration. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_SERIALMOCFPMODULE_H
#define COSAPI_DEVICEAPI_DEVAPI_SERIALMOCFPMODULE_H

#include "COSAPI/DeviceAPI/DevAPI_SerialMOCFPModulePure.h"
#include "COSAPI/DeviceAPI/SerialFPModuleSecureAPI.h"

class DevAPI_SerialMOCFPModule : public SerialFPModuleSecureAPI<DevAPI_SerialMOCFPModulePure>
{
public:
	DevAPI_SerialMOCFPModule(BaseAPIEx_SerialFPModule *transport, _COSAPI_COSTYPE costype);
	~DevAPI_SerialMOCFPModule() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	/* mode and data are not used. */
	COSRet formatDevice(void *handle, void *context, unsigned char mode,
			    const unsigned char *data, size_t length) override;
	COSRet importCommCryptKey(void *handle, void *context, const unsigned char *data,
				  size_t length) override;
};

#endif
