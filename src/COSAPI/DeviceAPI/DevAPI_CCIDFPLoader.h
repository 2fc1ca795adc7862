/* Device API of the boot loader of a fingerprint device's THM secure chip,
 * seen as a CCID reader: resets the reader when the connection opens and
 * downloads a firmware image given as a text script of APDUs. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_CCIDFPLOADER_H
#define COSAPI_DEVICEAPI_DEVAPI_CCIDFPLOADER_H

#include <memory>

#include "COSAPI/API/DevAPI.h"
#include "COSAPI/CommandChannel/RecvParser_SKF.h"

class BaseAPIEx_CCIDKey;

class DevAPI_CCIDFPLoader : public DevAPI
{
public:
	explicit DevAPI_CCIDFPLoader(BaseAPIEx_CCIDKey *transport);
	~DevAPI_CCIDFPLoader() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	/* The device lock, then a reader reset (card power-on). */
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	/* Reads: image, length, progress callback, user pointer. */
	COSRet downloadCOS(void *handle, void *context, ...) override;
	COSRet sendCommand(void *handle, void *context, ...) override;
	COSRet sendCommand(void *handle, void *context, const unsigned char *command,
			   size_t length, unsigned char *out, size_t *outLength);

	/* Checks the whole script, then sends its APDUs in order; progress is
	 * the share of the image before each line, and 100 at the end. */
	COSRet downloadCOSFile(void *handle, void *context, const unsigned char *image,
			       size_t length, COSAPI_ProgressCallback callback, void *user);

private:
	BaseAPIEx_CCIDKey *transport_;
	std::unique_ptr<RecvParser_SKF> parser_;
};

#endif
