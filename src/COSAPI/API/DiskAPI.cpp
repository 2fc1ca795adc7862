/*
 * Default bodies for the block-disk interface. Each operation ignores its arguments and answers
 * COS_NOT_SUPPORTED, leaving output parameters such as the sector size, partition list and lock
 * state unwritten.
 */
#include "COSAPI/API/DiskAPI.h"

DiskAPI::~DiskAPI() = default;

COSRet DiskAPI::readBlockData(void *, void *, uint64_t, unsigned char *, size_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet DiskAPI::writeBlockData(void *, void *, uint64_t, const unsigned char *, size_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet DiskAPI::getSectorSize(void *, void *, uint64_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet DiskAPI::lockDisk(void *, void *, uint64_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet DiskAPI::unlockDisk(void *, void *, uint64_t)
{
	return COS_NOT_SUPPORTED;
}

// count is not touched, so a caller sizing a buffer from it learns nothing here.
COSRet DiskAPI::getPartitionInfo(void *, void *, _COSAPI_LunInfo *, size_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet DiskAPI::setPartitionInfo(void *, void *, const _COSAPI_LunInfo *, size_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet DiskAPI::getLockStatus(void *, void *, uint64_t, unsigned char *)
{
	return COS_NOT_SUPPORTED;
}
