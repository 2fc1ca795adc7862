/* Device API of the second serial lock-type fingerprint module: switches it
 * to its boot loader with the firmware's loader-switch argument, reports
 * its firmware version and passes raw commands through. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_SERIALLOCK2FPMODULE_H
#define COSAPI_DEVICEAPI_DEVAPI_SERIALLOCK2FPMODULE_H

#include <memory>

#include "COSAPI/API/DevAPI.h"
#include "COSAPI/CommandChannel/RecvParser_LockModule.h"

class BaseAPIEx_SerialLockFPModule;

class DevAPI_SerialLock2FPModule : public DevAPI
{
public:
	explicit DevAPI_SerialLock2FPModule(BaseAPIEx_SerialLockFPModule *transport);
	/* With the status-parser object given (null: none). */
	DevAPI_SerialLock2FPModule(BaseAPIEx_SerialLockFPModule *transport,
				   std::unique_ptr<RecvParser_LockModule> parser);
	~DevAPI_SerialLock2FPModule() override;

	/* The firmware version (0x8000). */
	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	COSRet toLoader(void *handle, void *context, ...) override;
	COSRet sendCommand(void *handle, void *context, ...) override;
	/* 1: a ready lock packet, 2: raw bytes. */
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...) override;

	COSRet fpModuleToLoader(void *handle, void *context);

private:
	BaseAPIEx_SerialLockFPModule *transport_;
	std::unique_ptr<RecvParser_LockModule> parser_;
};

#endif
