/* Device API of the crypt-store block disk: connection set-up and an empty
 * device-information mask; the blocks are the block API's. */
#ifndef COSAPI_DISK_BLOCKDISK_DEVAPI_CCOREBLOCKDISK_H
#define COSAPI_DISK_BLOCKDISK_DEVAPI_CCOREBLOCKDISK_H

#include "COSAPI/API/DevAPI.h"

class BaseAPIEx_CCoreCryptStore;

class DevAPI_CCoreBlockDisk : public DevAPI
{
public:
	explicit DevAPI_CCoreBlockDisk(BaseAPIEx_CCoreCryptStore *transport);
	~DevAPI_CCoreBlockDisk() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;

private:
	BaseAPIEx_CCoreCryptStore *transport_;
};

#endif
