/* Device API of the first serial lock-type fingerprint module: switches it
 * to its boot loader, erases its user application, changes its UART speed
 * and passes raw commands through. No device information, no channel. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_SERIALLOCKFPMODULE_H
#define COSAPI_DEVICEAPI_DEVAPI_SERIALLOCKFPMODULE_H

#include <memory>

#include "COSAPI/API/DevAPI.h"
#include "COSAPI/CommandChannel/RecvParser_LockModule.h"

class BaseAPIEx_SerialLockFPModule;

class DevAPI_SerialLockFPModule : public DevAPI
{
public:
	explicit DevAPI_SerialLockFPModule(BaseAPIEx_SerialLockFPModule *transport);
	~DevAPI_SerialLockFPModule() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	/* The module reports nothing: NOT_SUPPORTED. */
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	/* Further arguments are ignored: erases the user application. */
	COSRet clearCOS(void *handle, void *context, ...) override;
	/* Two unsigned longs (not used) and the mode: 1 switches to the boot
	 * loader, anything else is ARGUMENTBAD. */
	COSRet toLoader(void *handle, void *context, ...) override;
	/* 9,600 to 115,200 baud; only the module's speed changes. */
	COSRet switchSerialParameter(void *handle, void *context, uint32_t baudRate,
				     unsigned char flowControl, unsigned char dataBits,
				     unsigned char parity, unsigned char stopBits) override;
	/* A ready lock packet without its checksum. */
	COSRet sendCommand(void *handle, void *context, ...) override;
	/* 1: a ready lock packet, 2: raw bytes. */
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...) override;

	COSRet fpModuleToLoader(void *handle, void *context);
	COSRet clearUserCOS(void *handle, void *context);

private:
	BaseAPIEx_SerialLockFPModule *transport_;
	std::unique_ptr<RecvParser_LockModule> parser_;
};

#endif
