/* Device API of the first serial lock-type fingerprint module: switches it
 * to its boot loader, erases its user application, changes its UART speed
 * and passes raw commands through. No device information, no channel. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_SERIALLOCKFPMODULE_H
#define COSAPI_DEVICEAPI_DEVAPI_SERIALLOCKFPMODULE_H

#include "COSAPI/DeviceAPI/LockModuleAPI.h"

class BaseAPIEx_SerialLockFPModule;
class ProtocalParam_SerialLockFPModule;

extern template class cosapi::lockdev::LockModuleAPI<BaseAPIEx_SerialLockFPModule, ProtocalParam_SerialLockFPModule>;

class DevAPI_SerialLockFPModule : public cosapi::lockdev::LockModuleAPI<BaseAPIEx_SerialLockFPModule, ProtocalParam_SerialLockFPModule>
{
public:
	explicit DevAPI_SerialLockFPModule(BaseAPIEx_SerialLockFPModule *transport);
	~DevAPI_SerialLockFPModule() override;

	/* 9,600 to 115,200 baud; only the module's speed changes. */
	COSRet switchSerialParameter(void *handle, void *context, uint32_t baudRate,
				     unsigned char flowControl, unsigned char dataBits,
				     unsigned char parity, unsigned char stopBits) override;
	/* A ready lock packet without its checksum. */
	COSRet sendCommand(void *handle, void *context, ...) override;
	/* 1: a ready lock packet, 2: raw bytes. */
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...) override;
};

#endif
