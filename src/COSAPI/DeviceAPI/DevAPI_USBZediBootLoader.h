/* Device API of the boot ROM of a sensor on the vendor-class USB interface:
 * checks the ROM's status, erases the 1 MiB flash area, writes a firmware
 * image in 4096-byte chunks from 0x80000000 and starts it.
 *
 * Stateless besides the transport (the connection's, not owned). */
#ifndef COSAPI_DEVICEAPI_DEVAPI_USBZEDIBOOTLOADER_H
#define COSAPI_DEVICEAPI_DEVAPI_USBZEDIBOOTLOADER_H

#include "COSAPI/API/DevAPI.h"

class BaseAPIEx_WBFKey;

class DevAPI_USBZediBootLoader : public DevAPI
{
public:
	explicit DevAPI_USBZediBootLoader(BaseAPIEx_WBFKey *transport);
	~DevAPI_USBZediBootLoader() override;

	/* Mask 0: the ROM reports nothing. */
	COSRet getSupportedDevInfo(uint32_t *mask) override;
	/* Flags 0: OK; any bit: NOT_SUPPORTED; never any I/O. */
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	/* image, length, callback, user pointer. */
	COSRet downloadCOS(void *handle, void *context, ...) override;
	/* A ready module frame without its CRC; the reply comes back unmapped. */
	COSRet sendCommand(void *handle, void *context, ...) override;
	/* 1: a ready module frame, 2: raw bytes behind the transport's tag. */
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...) override;

	COSRet downloadFPModuleCOS(void *handle, void *context, const unsigned char *image,
				   size_t length, COSAPI_ProgressCallback callback, void *user);

private:
	/* One raw command; its reply must begin 00 00 (unless unchecked). */
	COSRet exchange(void *handle, void *context, const unsigned char *command, size_t length,
			bool check);

	BaseAPIEx_WBFKey *transport_;
};

#endif
