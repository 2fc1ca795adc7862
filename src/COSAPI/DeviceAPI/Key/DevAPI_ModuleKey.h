/* Device API of the fingerprint module keys: a 4-byte device word, the
 * serial number and the firmware version text. */
#ifndef COSAPI_DEVICEAPI_KEY_DEVAPI_MODULEKEY_H
#define COSAPI_DEVICEAPI_KEY_DEVAPI_MODULEKEY_H

#include <memory>

#include "COSAPI/API/DevAPI.h"
#include "COSAPI/KeyApdu/HIDKeyApduLink.h"

class BaseAPIEx_HIDKey;

class DevAPI_ModuleKey : public DevAPI
{
public:
	explicit DevAPI_ModuleKey(BaseAPIEx_HIDKey *transport);
	~DevAPI_ModuleKey() override;

	/* Device word (0x10), serial number (0x8), firmware version (0x8000). */
	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;

private:
	BaseAPIEx_HIDKey *transport_;
	std::unique_ptr<unsigned char> presence_;
	HIDKeyApduLink link_;
};

#endif
