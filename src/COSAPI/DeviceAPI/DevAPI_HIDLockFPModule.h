/* Device API of the lock-type fingerprint module on HID: class-80 APDUs for
 * the firmware version, the boot-loader switch and the erase of the user
 * application, and raw commands. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_HIDLOCKFPMODULE_H
#define COSAPI_DEVICEAPI_DEVAPI_HIDLOCKFPMODULE_H

#include <memory>

#include "COSAPI/API/DevAPI.h"
#include "COSAPI/CommandChannel/RecvParser_SKF.h"

class BaseAPIEx_HIDKey;
class CmdSet_UKey;

class DevAPI_HIDLockFPModule : public DevAPI
{
public:
	explicit DevAPI_HIDLockFPModule(BaseAPIEx_HIDKey *transport);
	/* With the status-parser object given (null: none). */
	DevAPI_HIDLockFPModule(BaseAPIEx_HIDKey *transport, std::unique_ptr<RecvParser_SKF> parser);
	~DevAPI_HIDLockFPModule() override;

	/* The firmware version (0x8000). */
	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	COSRet clearCOS(void *handle, void *context, ...) override;
	COSRet toLoader(void *handle, void *context, ...) override;
	/* A ready APDU. */
	COSRet sendCommand(void *handle, void *context, ...) override;
	/* 1: a ready module frame, 2: raw bytes, 4: a ready lock packet. */
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...) override;

	COSRet fpModuleToLoader(void *handle, void *context);
	COSRet clearUserCOS(void *handle, void *context);

private:
	/* One APDU with the module's report set-up; the status word mapped. */
	COSRet exchange(void *handle, const _cosDeviceContext *context, const CmdSet_UKey &request,
			CmdSet_UKey &reply);

	BaseAPIEx_HIDKey *transport_;
	std::unique_ptr<RecvParser_SKF> parser_;
};

#endif
