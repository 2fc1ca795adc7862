/* Block API of the crypt-store block disk: reads and writes whole 512-byte
 * blocks and asks for the disk's size, each as one device-context request
 * to the device kind that serves the disk. */
#ifndef COSAPI_DISK_BLOCKDISK_DISKAPI_CCOREBLOCKDISK_H
#define COSAPI_DISK_BLOCKDISK_DISKAPI_CCOREBLOCKDISK_H

#include "COSAPI/API/DiskAPI.h"
#include "COSAPI/COSDeviceContext.h"
#include "COSAPI/Disk/BlockDisk/BlockDiskRequest.h"

class BaseAPIEx_CCoreCryptStore;

class DiskAPI_CCoreBlockDisk : public DiskAPI
{
public:
	explicit DiskAPI_CCoreBlockDisk(BaseAPIEx_CCoreCryptStore *transport);
	~DiskAPI_CCoreBlockDisk() override;

	/* length is a count of blocks. */
	COSRet readBlockData(void *handle, void *context, uint64_t block, unsigned char *data,
			     size_t length) override;
	COSRet writeBlockData(void *handle, void *context, uint64_t block,
			      const unsigned char *data, size_t length) override;
	/* The size the device kind reports. */
	COSRet getSectorSize(void *handle, void *context, uint64_t *size) override;
	COSRet lockDisk(void *handle, void *context, uint64_t lun) override;
	COSRet unlockDisk(void *handle, void *context, uint64_t lun) override;

	static COSRet init_getsize_sd_context(_cosDeviceContext *context,
					      _device_paramter_getsize_sd *record);
	static COSRet init_write_sd_context(_cosDeviceContext *context,
					    _device_paramter_write_sd *record, uint64_t block,
					    const unsigned char *data, uint64_t length);
	static COSRet init_read_sd_context(_cosDeviceContext *context,
					   _device_paramter_read_sd *record, uint64_t block,
					   unsigned char *data, uint64_t length);

private:
	/* Hands the prepared context to the device kind. */
	COSRet send(void *handle, const _cosDeviceContext &prepared);
	/* blocks x block size, refused when it does not fit 64 bits. */
	static bool byteCount(size_t blocks, uint64_t &bytes);

	BaseAPIEx_CCoreCryptStore *transport_;
};

#endif
