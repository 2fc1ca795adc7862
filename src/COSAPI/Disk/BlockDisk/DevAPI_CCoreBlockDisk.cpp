/*
 * Minimal device API over the crypt-store transport: no device-information bits are offered, and
 * initdevice hands the path to the transport's communication set-up.
 */
#include "COSAPI/Disk/BlockDisk/DevAPI_CCoreBlockDisk.h"

#include "COSAPI/CommandChannel/BaseAPIEx_CCoreCryptStore.h"

DevAPI_CCoreBlockDisk::DevAPI_CCoreBlockDisk(BaseAPIEx_CCoreCryptStore *transport)
	: transport_(transport)
{
}

DevAPI_CCoreBlockDisk::~DevAPI_CCoreBlockDisk() = default;

COSRet DevAPI_CCoreBlockDisk::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = 0;
	return COS_OK;
}

COSRet DevAPI_CCoreBlockDisk::getDeviceInfo(void *, void *, uint32_t flags,
					    _COSAPI_DevInfo *info)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	return requestedInfoSupported(flags, info);
}

COSRet DevAPI_CCoreBlockDisk::initdevice(void *, void *, const unsigned char *path,
					 size_t length)
{
	// handle and context are unused; a null transport is refused before the path is touched.
	if (!transport_)
		return COS_BASEAPI_INVALID;
	return transport_->initCommunicateMutex(path, length);
}
