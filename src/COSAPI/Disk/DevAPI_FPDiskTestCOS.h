/* Device API of a fingerprint disk running its test firmware: the only
 * command restarts the disk, through a simple-disk adapter of its own. */
#ifndef COSAPI_DISK_DEVAPI_FPDISKTESTCOS_H
#define COSAPI_DISK_DEVAPI_FPDISKTESTCOS_H

#include <memory>

#include "COSAPI/API/DevAPI.h"

class BaseAPIEx_LumoKV;
class BaseAPIEx_SimpleDisk;

class DevAPI_FPDiskTestCOS : public DevAPI
{
public:
	explicit DevAPI_FPDiskTestCOS(BaseAPIEx_LumoKV *transport);
	~DevAPI_FPDiskTestCOS() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	/* Restarts the disk; no arguments are read. */
	COSRet clearCOS(void *handle, void *context, ...) override;

	COSRet reboot(void *handle, void *context);

private:
	BaseAPIEx_LumoKV *transport_;
	std::unique_ptr<BaseAPIEx_SimpleDisk> restart_;
};

#endif
