/* Disk API of the type 2 fingerprint disks: the partition table can also
 * be written, always under the adapter's own key. */
#ifndef COSAPI_DISK_DISKAPI_FPDISKTYPE2_H
#define COSAPI_DISK_DISKAPI_FPDISKTYPE2_H

#include "COSAPI/Disk/DiskAPI_FPDiskBase.h"

class DiskAPI_FPDiskType2 : public DiskAPI_FPDiskBase
{
public:
	DiskAPI_FPDiskType2(BaseAPIEx_LumoKV *transport, bool enciphered);
	~DiskAPI_FPDiskType2() override;

	/* The first count entries; more than 20 is IN_DATA_INVALID and nothing
	 * is sent. No answer is read. */
	COSRet setPartitionInfo(void *handle, void *context, const _COSAPI_LunInfo *info,
				size_t count) override;
};

#endif
