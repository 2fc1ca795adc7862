/* Device API of the second serial lock module's boot loader: the same
 * encrypted-block procedure as the serial fingerprint-module loader, over
 * the serial lock adapter. Its raw module frames are refused by that
 * adapter's framing and never reach the device.
 *
 * Stateless besides the transport (the connection's, not owned) and the
 * status-parser object. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_SERIALLOCK2LOADER_H
#define COSAPI_DEVICEAPI_DEVAPI_SERIALLOCK2LOADER_H

#include <memory>

#include "COSAPI/API/DevAPI.h"
#include "COSAPI/CommandChannel/RecvParser_SModule.h"

class BaseAPIEx_SerialLockFPModule;

class DevAPI_SerialLock2Loader : public DevAPI
{
public:
	explicit DevAPI_SerialLock2Loader(BaseAPIEx_SerialLockFPModule *transport);
	/* With the status-parser object given (null: none). */
	DevAPI_SerialLock2Loader(BaseAPIEx_SerialLockFPModule *transport, std::unique_ptr<RecvParser_SModule> parser);
	~DevAPI_SerialLock2Loader() override;

	/* The firmware version (0x8000). */
	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	/* Makes the adapter's device lock. */
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	/* image, length, callback, user pointer, selector (must be 1). */
	COSRet updateCOS(void *handle, void *context, ...) override;
	/* A ready module frame without its CRC; the reply comes back unmapped. */
	COSRet sendCommand(void *handle, void *context, ...) override;
	/* 1: a ready module frame, 2: raw bytes. */
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...) override;

	/* The encrypted-block procedure. */
	COSRet updateFPModuleCOS(void *handle, void *context, const unsigned char *image,
				 size_t length, COSAPI_ProgressCallback callback, void *user);

private:
	BaseAPIEx_SerialLockFPModule *transport_;
	std::unique_ptr<RecvParser_SModule> parser_;
};

#endif
