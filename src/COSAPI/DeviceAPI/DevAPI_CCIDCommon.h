/* Device API of the common CCID readers: sets up the connection and passes
 * ready APDUs through. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_CCIDCOMMON_H
#define COSAPI_DEVICEAPI_DEVAPI_CCIDCOMMON_H

#include "COSAPI/API/DevAPI.h"

class BaseAPIEx_CCIDKey;

class DevAPI_CCIDCommon : public DevAPI
{
public:
	explicit DevAPI_CCIDCommon(BaseAPIEx_CCIDKey *transport);
	~DevAPI_CCIDCommon() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	/* Reads: command, length, output, output length (in/out). */
	COSRet sendCommand(void *handle, void *context, ...) override;
	COSRet sendCommand(void *handle, void *context, const unsigned char *command,
			   size_t length, unsigned char *out, size_t *outLength);

private:
	BaseAPIEx_CCIDKey *transport_;
};

#endif
