/* Disk API of the QELM fingerprint disk and the tax disk: the fingerprint
 * disk's partition table, two protected partitions whose lock state is
 * asked by partition number, every sector under the adapter's own key. */
#ifndef COSAPI_DISK_DISKAPI_FPDISKQELM_H
#define COSAPI_DISK_DISKAPI_FPDISKQELM_H

#include "COSAPI/Disk/DiskAPI_FPDiskBase.h"

class DiskAPI_FPDiskQELM : public DiskAPI_FPDiskBase
{
public:
	explicit DiskAPI_FPDiskQELM(BaseAPIEx_Lumo *transport);
	~DiskAPI_FPDiskQELM() override;

	/* Locks when either partition is open; the partition is not read. */
	COSRet lockDisk(void *handle, void *context, uint64_t lun) override;
	/* Partition 1 or 2. */
	COSRet unlockDisk(void *handle, void *context, uint64_t lun) override;
	COSRet getLockStatus(void *handle, void *context, uint64_t lun,
			     unsigned char *locked) override;
};

#endif
