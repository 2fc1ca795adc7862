/* Device API of the maker's FIDO keys: passes whole CTAPHID-style frames
 * through. The frame's channel id becomes the HID report header and its
 * command the reports' command byte; the answer comes back rebuilt in the
 * same frame layout, uninterpreted. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_HIDFIDO_H
#define COSAPI_DEVICEAPI_DEVAPI_HIDFIDO_H

#include "COSAPI/API/DevAPI.h"

class BaseAPIEx_HIDKey;

class DevAPI_HIDFido : public DevAPI
{
public:
	explicit DevAPI_HIDFido(BaseAPIEx_HIDKey *transport);
	~DevAPI_HIDFido() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	/* Reads: frame, length, output, output length (in/out). */
	COSRet sendCommand(void *handle, void *context, ...) override;
	/* The same after the command-set type; only type 2 is taken. */
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...) override;

private:
	COSRet exchange(void *handle, void *context, const unsigned char *frame, size_t length,
			unsigned char *out, size_t *outLength);

	BaseAPIEx_HIDKey *transport_;
};

#endif
