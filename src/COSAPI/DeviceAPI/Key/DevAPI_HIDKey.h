/* Device API of the HID fingerprint keys and the HID keyboard: serial
 * number, writing it, a challenge and raw commands. It sets up the
 * adapter's inter-process lock at connect and keeps no other state. */
#ifndef COSAPI_DEVICEAPI_KEY_DEVAPI_HIDKEY_H
#define COSAPI_DEVICEAPI_KEY_DEVAPI_HIDKEY_H

#include <memory>

#include "COSAPI/API/DevAPI.h"
#include "COSAPI/KeyApdu/HIDKeyApduLink.h"

class BaseAPIEx_HIDKey;

class DevAPI_HIDKey : public DevAPI
{
public:
	explicit DevAPI_HIDKey(BaseAPIEx_HIDKey *transport);
	~DevAPI_HIDKey() override;

	/* Serial number (0x8). */
	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	COSRet getChallenge(void *handle, void *context, unsigned char *challenge,
			    size_t *length) override;
	/* Reads (serial, length). */
	COSRet writeSN(void *handle, void *context, ...) override;
	/* Reads (command, length, output, output length in/out). */
	COSRet sendCommand(void *handle, void *context, ...) override;

	COSRet writeSN(void *handle, void *context, const unsigned char *serial, size_t length);

private:
	COSRet usable() const;

	BaseAPIEx_HIDKey *transport_;
	std::unique_ptr<unsigned char> presence_;
	HIDKeyApduLink link_;
};

#endif
