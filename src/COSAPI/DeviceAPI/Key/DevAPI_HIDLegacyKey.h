/* Device API of the older HID key (one-byte report headers, 255-byte
 * reports): the serial number as hexadecimal text and raw commands. */
#ifndef COSAPI_DEVICEAPI_KEY_DEVAPI_HIDLEGACYKEY_H
#define COSAPI_DEVICEAPI_KEY_DEVAPI_HIDLEGACYKEY_H

#include <memory>

#include "COSAPI/API/DevAPI.h"
#include "COSAPI/KeyApdu/HIDKeyApduLink.h"

class BaseAPIEx_HIDKey;

class DevAPI_HIDLegacyKey : public DevAPI
{
public:
	explicit DevAPI_HIDLegacyKey(BaseAPIEx_HIDKey *transport);
	~DevAPI_HIDLegacyKey() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	/* Reads (command, length, output, output length in/out). */
	COSRet sendCommand(void *handle, void *context, ...) override;

private:
	BaseAPIEx_HIDKey *transport_;
	std::unique_ptr<unsigned char> presence_;
	HIDKeyApduLink link_;
};

#endif
