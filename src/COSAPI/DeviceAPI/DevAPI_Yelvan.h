/* Device API of the Yelvan USB devices: a raw pipe of unframed bytes for code that speaks the device's own protocol. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_YELVAN_H
#define COSAPI_DEVICEAPI_DEVAPI_YELVAN_H

#include "COSAPI/API/DevAPI.h"

class BaseAPIEx_WBFKey;

class DevAPI_Yelvan : public DevAPI
{
public:
	explicit DevAPI_Yelvan(BaseAPIEx_WBFKey *transport);
	~DevAPI_Yelvan() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	/* Reads: command, length, reply, reply length (in/out). */
	COSRet sendCommand(void *handle, void *context, ...) override;
	/* Reads the same after the command-set type; only type 2 is taken. */
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...) override;
	COSRet sendCommand(void *handle, void *context, const unsigned char *command,
			   size_t length, unsigned char *reply, size_t *replyLength);
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type,
			     const unsigned char *command, size_t length, unsigned char *reply,
			     size_t *replyLength);

private:
	BaseAPIEx_WBFKey *transport_;
};

#endif
