/* Device API of the HID multi-card reader: answers the feature-word request
 * without talking to the reader. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_HIDMULTICARD_H
#define COSAPI_DEVICEAPI_DEVAPI_HIDMULTICARD_H

#include <memory>

#include "COSAPI/API/DevAPI.h"
#include "COSAPI/CommandChannel/RecvParser_SKF.h"

class BaseAPIEx_HIDKey;

class DevAPI_HIDMultiCard : public DevAPI
{
public:
	explicit DevAPI_HIDMultiCard(BaseAPIEx_HIDKey *transport);
	~DevAPI_HIDMultiCard() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;

private:
	BaseAPIEx_HIDKey *transport_;
	std::unique_ptr<RecvParser_SKF> parser_;
};

#endif
