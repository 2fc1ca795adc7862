/* Device API of the USB-to-SPI bridge: the connection only opens; the
 * bridge has no device information to offer. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_USBMOCKSPI_H
#define COSAPI_DEVICEAPI_DEVAPI_USBMOCKSPI_H

#include "COSAPI/API/DevAPI.h"

class BaseAPIEx_USBMockSPI;

class DevAPI_USBMockSPI : public DevAPI
{
public:
	/* Nothing it offers reaches the bridge: the transport is not kept. */
	explicit DevAPI_USBMockSPI(BaseAPIEx_USBMockSPI *transport);
	~DevAPI_USBMockSPI() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	/* Nothing to set up: OK even without a transport. */
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
};

#endif
