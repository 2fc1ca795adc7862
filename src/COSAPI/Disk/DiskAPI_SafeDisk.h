/* Block and partition API of the secure disks: blocks read and written by
 * vendor commands (plain), block numbers counted from the kind's block
 * base, and the partition table under the adapter's own key. Reads longer
 * than one transfer go in parts; writes longer than one are refused before
 * anything is sent, as are blocks beyond the disk's 32-bit addresses. */
#ifndef COSAPI_DISK_DISKAPI_SAFEDISK_H
#define COSAPI_DISK_DISKAPI_SAFEDISK_H

#include <memory>

#include "COSAPI/API/DiskAPI.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SafeDisk.h"
#include "COSAPI/Disk/FPDiskLink.h"

class RecvParser_Velaro;

class DiskAPI_SafeDisk : public DiskAPI
{
public:
	explicit DiskAPI_SafeDisk(BaseAPIEx_SafeDisk *transport);
	~DiskAPI_SafeDisk() override;

	/* count blocks of 512 bytes; a null output reads and discards. */
	COSRet readBlockData(void *handle, void *context, uint64_t block, unsigned char *data,
			     size_t count) override;
	COSRet writeBlockData(void *handle, void *context, uint64_t block, const unsigned char *data,
			      size_t count) override;
	COSRet getSectorSize(void *handle, void *context, uint64_t *size) override;
	COSRet lockDisk(void *handle, void *context, uint64_t lun) override;
	COSRet unlockDisk(void *handle, void *context, uint64_t lun) override;
	COSRet getPartitionInfo(void *handle, void *context, _COSAPI_LunInfo *info,
				size_t *count) override;

protected:
	DiskAPI_SafeDisk(BaseAPIEx_SafeDisk *transport, uint64_t blockBase);

private:
	COSRet ready() const;
	/* The command block, or ARGUMENTBAD for blocks past 32-bit addresses. */
	COSRet blockCommand(const uint8_t (&lead)[3], uint64_t block, uint64_t count,
			    FPDiskLink::Bytes &out) const;

	const uint64_t blockBase_;
	FPDiskLink link_;
	std::unique_ptr<RecvParser_Velaro> parser_;
};

#endif
