/* Device API of the lock-type fingerprint module on the vendor-class USB
 * interface: boot-loader switch, user application erase and raw commands,
 * as lock packets. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_USBLOCKMODULE_H
#define COSAPI_DEVICEAPI_DEVAPI_USBLOCKMODULE_H

#include <memory>

#include "COSAPI/API/DevAPI.h"
#include "COSAPI/CommandChannel/RecvParser_LockModule.h"

class BaseAPIEx_WBFKey;

class DevAPI_USBLockModule : public DevAPI
{
public:
	explicit DevAPI_USBLockModule(BaseAPIEx_WBFKey *transport);
	~DevAPI_USBLockModule() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	/* The module reports nothing: NOT_SUPPORTED. */
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	COSRet clearCOS(void *handle, void *context, ...) override;
	COSRet toLoader(void *handle, void *context, ...) override;
	/* A ready lock packet without its checksum. */
	COSRet sendCommand(void *handle, void *context, ...) override;
	/* 2: raw bytes behind the transport's tag, 4: a ready lock packet. */
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...) override;

	COSRet fpModuleToLoader(void *handle, void *context);
	COSRet clearUserCOS(void *handle, void *context);

private:
	BaseAPIEx_WBFKey *transport_;
	std::unique_ptr<RecvParser_LockModule> parser_;
};

#endif
