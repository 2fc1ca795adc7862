/* Disk API of the fingerprint disks: the partition table, and locking and
 * unlocking of the protected partition. Lock and unlock first ask the disk
 * for the state (nothing is written when it already matches), then write
 * the command sector and give the disk half a second to switch. With the
 * flag set the sectors are enciphered under the adapter's own key. */
#ifndef COSAPI_DISK_DISKAPI_FPDISKBASE_H
#define COSAPI_DISK_DISKAPI_FPDISKBASE_H

#include <memory>

#include "COSAPI/API/DiskAPI.h"
#include "COSAPI/Disk/FPDiskLink.h"

#include "COSAPI/CommandChannel/BaseAPIEx_LumoKV.h"
class RecvParser_Velaro;

class DiskAPI_FPDiskBase : public DiskAPI
{
public:
	DiskAPI_FPDiskBase(BaseAPIEx_Sector *transport, bool enciphered);
	~DiskAPI_FPDiskBase() override;

	/* The disk's blocks are not reached through this API. */
	COSRet readBlockData(void *handle, void *context, uint64_t block, unsigned char *data,
			     size_t length) override;
	COSRet writeBlockData(void *handle, void *context, uint64_t block, const unsigned char *data,
			      size_t length) override;
	COSRet getSectorSize(void *handle, void *context, uint64_t *size) override;
	COSRet lockDisk(void *handle, void *context, uint64_t lun) override;
	COSRet unlockDisk(void *handle, void *context, uint64_t lun) override;
	COSRet getPartitionInfo(void *handle, void *context, _COSAPI_LunInfo *info,
				size_t *count) override;
	COSRet getLockStatus(void *handle, void *context, uint64_t lun,
			     unsigned char *locked) override;

protected:
	COSRet ready() const;
	const FPDiskLink &link() const { return link_; }

	/* Query with selector q, then the sector FE action unless the disk
	 * already answers with the state the action makes. */
	COSRet switchLock(void *handle, void *context, const CmdCryptParam *key, unsigned char query,
			  unsigned char action) const;

private:
	FPDiskLink link_;
	std::unique_ptr<RecvParser_Velaro> parser_;
};

#endif
