/* Block-disk interface. Every operation takes the connection's DevHandle and the
 * caller's _cosDeviceContext (may be null) as opaque pointers first; the
 * interface answers NOT_SUPPORTED where a class does not override. */
#ifndef COSAPI_API_DISKAPI_H
#define COSAPI_API_DISKAPI_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/COSAPIType.h"

class DiskAPI
{
public:
	DiskAPI() = default;
	virtual ~DiskAPI();

	DiskAPI(const DiskAPI &) = delete;
	DiskAPI &operator=(const DiskAPI &) = delete;

	virtual COSRet readBlockData(void *handle, void *context, uint64_t block,
			unsigned char *data, size_t length);
	virtual COSRet writeBlockData(void *handle, void *context, uint64_t block,
			const unsigned char *data, size_t length);
	virtual COSRet getSectorSize(void *handle, void *context, uint64_t *size);
	virtual COSRet lockDisk(void *handle, void *context, uint64_t lun);
	virtual COSRet unlockDisk(void *handle, void *context, uint64_t lun);
	virtual COSRet getPartitionInfo(void *handle, void *context, _COSAPI_LunInfo *info,
			size_t *count);
	virtual COSRet setPartitionInfo(void *handle, void *context, const _COSAPI_LunInfo *info,
			size_t count);
	virtual COSRet getLockStatus(void *handle, void *context, uint64_t lun,
			unsigned char *locked);
};

#endif
