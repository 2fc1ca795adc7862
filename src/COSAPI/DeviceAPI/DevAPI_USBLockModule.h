/* Device API of the lock-type fingerprint module on the vendor-class USB
 * interface: boot-loader switch, user application erase and raw commands,
 * as lock packets. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_USBLOCKMODULE_H
#define COSAPI_DEVICEAPI_DEVAPI_USBLOCKMODULE_H

#include "COSAPI/DeviceAPI/LockModuleAPI.h"

class BaseAPIEx_WBFKey;
class ProtocalParam_WBFKey;

extern template class cosapi::lockdev::LockModuleAPI<BaseAPIEx_WBFKey, ProtocalParam_WBFKey>;

class DevAPI_USBLockModule : public cosapi::lockdev::LockModuleAPI<BaseAPIEx_WBFKey, ProtocalParam_WBFKey>
{
public:
	explicit DevAPI_USBLockModule(BaseAPIEx_WBFKey *transport);
	~DevAPI_USBLockModule() override;

	/* A ready lock packet without its checksum. */
	COSRet sendCommand(void *handle, void *context, ...) override;
	/* 2: raw bytes behind the transport's tag, 4: a ready lock packet. */
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...) override;
};

#endif
