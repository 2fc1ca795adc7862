/* Device API of the HID boot loader that takes the firmware image in
 * triple-DES encrypted 4096-byte blocks and then checks the SHA-256 of the
 * plain image; each loader command travels as raw bytes in the HID reports
 * and its status word is the last two reply bytes.
 *
 * Stateless besides the transport (the connection's, not owned) and the
 * status-parser object. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_HIDLOCKCOMMONLOADER_H
#define COSAPI_DEVICEAPI_DEVAPI_HIDLOCKCOMMONLOADER_H

#include <memory>

#include "COSAPI/CommandChannel/RecvParser_SKF.h"
#include "COSAPI/DeviceAPI/Loader/LoaderDevAPI.h"

class BaseAPIEx_HIDKey;

class DevAPI_HIDLockCommonLoader : public cosapi::loader::LoaderDevAPI
{
public:
	explicit DevAPI_HIDLockCommonLoader(BaseAPIEx_HIDKey *transport);
	/* With the status-parser object given (null: none). */
	DevAPI_HIDLockCommonLoader(BaseAPIEx_HIDKey *transport,
				   std::unique_ptr<RecvParser_SKF> parser);
	~DevAPI_HIDLockCommonLoader() override;

	/* The firmware version (0x8000). */
	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	/* Makes the adapter's device lock. */
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	/* Raw bytes; the reply comes back unmapped. */
	COSRet sendCommand(void *handle, void *context, ...) override;
	/* 1: a ready module frame, 2: raw bytes. */
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...) override;

	/* The encrypted-block procedure. */
	COSRet updateFPModuleCOS(void *handle, void *context, const unsigned char *image,
				 size_t length, COSAPI_ProgressCallback callback, void *user) override;

private:
	BaseAPIEx_HIDKey *transport_;
	std::unique_ptr<RecvParser_SKF> parser_;
};

#endif
