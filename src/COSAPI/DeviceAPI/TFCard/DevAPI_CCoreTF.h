/* Device API of the secure-element TF card: connection set-up, no device
 * information, and a raw pass-through of ready command bytes. */
#ifndef COSAPI_DEVICEAPI_TFCARD_DEVAPI_CCORETF_H
#define COSAPI_DEVICEAPI_TFCARD_DEVAPI_CCORETF_H

#include <memory>

#include "COSAPI/API/DevAPI.h"

class BaseAPIEx_CCore;

class DevAPI_CCoreTF : public DevAPI
{
public:
	explicit DevAPI_CCoreTF(BaseAPIEx_CCore *transport);
	~DevAPI_CCoreTF() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	/* Reads: command, length, output, output length (in/out). */
	COSRet sendCommand(void *handle, void *context, ...) override;

	/* The card's whole reply, status word included. */
	COSRet sendCommand(void *handle, void *context, const unsigned char *command,
			   size_t length, unsigned char *out, size_t *outLength);

private:
	BaseAPIEx_CCore *transport_;
	std::unique_ptr<unsigned char> presence_;
};

#endif
