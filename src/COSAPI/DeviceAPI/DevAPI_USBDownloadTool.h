/* Device API of the USB download tool: a raw pass-through that only sends
 * caller-made commands. Stateless besides the transport (not owned). */
#ifndef COSAPI_DEVICEAPI_DEVAPI_USBDOWNLOADTOOL_H
#define COSAPI_DEVICEAPI_DEVAPI_USBDOWNLOADTOOL_H

#include "COSAPI/API/DevAPI.h"

class BaseAPIEx_WBFKey;

class DevAPI_USBDownloadTool : public DevAPI
{
public:
	explicit DevAPI_USBDownloadTool(BaseAPIEx_WBFKey *transport);
	~DevAPI_USBDownloadTool() override;

	/* Mask 0. */
	COSRet getSupportedDevInfo(uint32_t *mask) override;
	/* Always NOT_SUPPORTED. */
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	/* Raw bytes behind the transport's tag; the reply comes back unmapped. */
	COSRet sendCommand(void *handle, void *context, ...) override;
	/* 1: a ready module frame, 2: raw bytes. */
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...) override;

private:
	BaseAPIEx_WBFKey *transport_;
};

#endif
