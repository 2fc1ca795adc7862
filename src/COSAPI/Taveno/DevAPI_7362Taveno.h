/* Device API of the Taveno device: connection set-up and a raw
 * pass-through; it reports no device information. */
#ifndef COSAPI_TAVENO_DEVAPI_7362TAVENO_H
#define COSAPI_TAVENO_DEVAPI_7362TAVENO_H

#include "COSAPI/API/DevAPI.h"

class BaseAPIEx_7362Taveno;

class DevAPI_7362Taveno : public DevAPI
{
public:
	/* The transport is borrowed and may be null. */
	explicit DevAPI_7362Taveno(BaseAPIEx_7362Taveno *transport);
	~DevAPI_7362Taveno() override;

	/* Writes the empty mask. */
	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	/* The transport's device lock set-up. */
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	/* Reads the command, its length, the reply buffer (may be null) and
	 * the reply length in/out. The reply bytes are not mapped. A reply
	 * buffer without a length is ARGUMENTBAD before anything is sent. */
	COSRet sendCommand(void *handle, void *context, ...) override;

private:
	BaseAPIEx_7362Taveno *transport_;
};

#endif
