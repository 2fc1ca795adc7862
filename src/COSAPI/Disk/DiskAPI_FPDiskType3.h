/* Disk API of the type 3 fingerprint disks: two protected partitions, and
 * lock and unlock always under the adapter's own key. */
#ifndef COSAPI_DISK_DISKAPI_FPDISKTYPE3_H
#define COSAPI_DISK_DISKAPI_FPDISKTYPE3_H

#include "COSAPI/Disk/DiskAPI_FPDiskBase.h"

class DiskAPI_FPDiskType3 : public DiskAPI_FPDiskBase
{
public:
	DiskAPI_FPDiskType3(BaseAPIEx_LumoKV *transport, bool enciphered);
	~DiskAPI_FPDiskType3() override;

	COSRet lockDisk(void *handle, void *context, uint64_t lun) override;
	/* Partition 1 or 2. */
	COSRet unlockDisk(void *handle, void *context, uint64_t lun) override;
};

#endif
