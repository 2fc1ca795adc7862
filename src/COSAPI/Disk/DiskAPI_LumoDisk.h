/* Disk API of the Lumo fingerprint disk: one protected partition locked and
 * unlocked with short command sectors (no pause), and the Lumo partition
 * table. Every sector is enciphered under the adapter's own key. */
#ifndef COSAPI_DISK_DISKAPI_LUMODISK_H
#define COSAPI_DISK_DISKAPI_LUMODISK_H

#include <memory>

#include "COSAPI/API/DiskAPI.h"
#include "COSAPI/CommandChannel/BaseAPIEx_Lumo.h"
#include "COSAPI/Disk/FPDiskLink.h"
#include "COSAPI/Disk/LumoDiskSectors.h"

class RecvParser_Velaro;

class DiskAPI_LumoDisk : public DiskAPI
{
public:
	explicit DiskAPI_LumoDisk(BaseAPIEx_Lumo *transport);
	~DiskAPI_LumoDisk() override;

	COSRet readBlockData(void *handle, void *context, uint64_t block, unsigned char *data,
			     size_t length) override;
	COSRet writeBlockData(void *handle, void *context, uint64_t block, const unsigned char *data,
			      size_t length) override;
	COSRet getSectorSize(void *handle, void *context, uint64_t *size) override;
	COSRet lockDisk(void *handle, void *context, uint64_t lun) override;
	COSRet unlockDisk(void *handle, void *context, uint64_t lun) override;
	/* At most 4 partitions reach the records (through the record of all). */
	COSRet getPartitionInfo(void *handle, void *context, _COSAPI_LunInfo *info,
				size_t *count) override;

	/* The disk's own entries; a null array asks for the count. */
	COSRet getPartitionInfo(void *handle, void *context, _LumoUSBDevLunInfo *entries,
				uint64_t *count);
	COSRet getAllPartitionInfo(void *handle, void *context, _LumoUSBDevLunInfoAll *all);

private:
	COSRet ready() const;

	FPDiskLink link_;
	std::unique_ptr<RecvParser_Velaro> parser_;
};

#endif
