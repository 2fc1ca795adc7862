/*
 * Block-disk API over the crypt-store transport: each block call builds a prepared context from
 * the caller's, points it at a stack record of the matching request kind and sends it with no
 * payload or reply buffers, because the device kind reads and writes through the record. Lengths
 * arrive as block counts and become byte counts before use. Locking is not offered.
 */
#include "COSAPI/Disk/BlockDisk/DiskAPI_CCoreBlockDisk.h"

#include <limits>

#include "COSAPI/BaseAPIEx.h"
#include "COSAPI/CommandChannel/BaseAPIEx_CCoreCryptStore.h"

DiskAPI_CCoreBlockDisk::DiskAPI_CCoreBlockDisk(BaseAPIEx_CCoreCryptStore *transport)
	: transport_(transport)
{
}

DiskAPI_CCoreBlockDisk::~DiskAPI_CCoreBlockDisk() = default;

COSRet DiskAPI_CCoreBlockDisk::init_getsize_sd_context(_cosDeviceContext *context,
						       _device_paramter_getsize_sd *record)
{
	if (!context || !record)
		return COS_ARGUMENTBAD;
	context->option = BLOCKDISK_REQUEST_GETSIZE;
	// Only the record's address travels, so the record must outlive the send; each block call here
	// sends before returning.
	context->value = reinterpret_cast<uintptr_t>(record);
	return COS_OK;
}

COSRet DiskAPI_CCoreBlockDisk::init_write_sd_context(_cosDeviceContext *context,
						     _device_paramter_write_sd *record,
						     uint64_t block, const unsigned char *data,
						     uint64_t length)
{
	if (!context || !record)
		return COS_ARGUMENTBAD;
	context->option = BLOCKDISK_REQUEST_WRITE;
	context->value = reinterpret_cast<uintptr_t>(record);
	record->block = block;
	record->data = data;
	record->length = length;
	return COS_OK;
}

COSRet DiskAPI_CCoreBlockDisk::init_read_sd_context(_cosDeviceContext *context,
						    _device_paramter_read_sd *record,
						    uint64_t block, unsigned char *data,
						    uint64_t length)
{
	if (!context || !record)
		return COS_ARGUMENTBAD;
	context->option = BLOCKDISK_REQUEST_READ;
	context->value = reinterpret_cast<uintptr_t>(record);
	record->block = block;
	record->data = data;
	record->length = length;
	return COS_OK;
}

bool DiskAPI_CCoreBlockDisk::byteCount(size_t blocks, uint64_t &bytes)
{
	// Overflow guard: blocks times 512 must fit in 64 bits; e.g. 8 blocks give 4096 bytes.
	if (blocks > std::numeric_limits<uint64_t>::max() / BLOCKDISK_BLOCK_SIZE)
		return false;
	bytes = static_cast<uint64_t>(blocks) * BLOCKDISK_BLOCK_SIZE;
	return true;
}

COSRet DiskAPI_CCoreBlockDisk::send(void *handle, const _cosDeviceContext &prepared)
{
	// Every reply pointer is null: results come back through the record.
	return transport_->sendCommand(static_cast<DevHandle *>(handle), &prepared, nullptr,
				       nullptr, nullptr, nullptr, nullptr);
}

COSRet DiskAPI_CCoreBlockDisk::getSectorSize(void *handle, void *context, uint64_t *size)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!size)
		return COS_ARGUMENTBAD;
	_cosDeviceContext prepared;
	// The caller's context is only read; prepared receives the request fields.
	COSRet ret = BaseAPIEx::init_cosctx(static_cast<const _cosDeviceContext *>(context),
					    &prepared);
	if (ret != COS_OK)
		return ret;
	_device_paramter_getsize_sd record{};
	ret = init_getsize_sd_context(&prepared, &record);
	if (ret == COS_OK)
		ret = send(handle, prepared);
	// record.size is copied out only when the send succeeds.
	if (ret == COS_OK)
		*size = record.size;
	return ret;
}

COSRet DiskAPI_CCoreBlockDisk::writeBlockData(void *handle, void *context, uint64_t block,
					      const unsigned char *data, size_t length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	uint64_t bytes = 0;
	if (!byteCount(length, bytes))
		return COS_DATA_LEN_ERROR;
	// Null data is accepted only for a zero-block write.
	if (!data && bytes)
		return COS_ARGUMENTBAD;
	_cosDeviceContext prepared;
	COSRet ret = BaseAPIEx::init_cosctx(static_cast<const _cosDeviceContext *>(context),
					    &prepared);
	if (ret != COS_OK)
		return ret;
	_device_paramter_write_sd record{};
	ret = init_write_sd_context(&prepared, &record, block, data, bytes);
	return ret == COS_OK ? send(handle, prepared) : ret;
}

COSRet DiskAPI_CCoreBlockDisk::readBlockData(void *handle, void *context, uint64_t block,
					     unsigned char *data, size_t length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	uint64_t bytes = 0;
	if (!byteCount(length, bytes))
		return COS_DATA_LEN_ERROR;
	// Null data is accepted only for a zero-block read.
	if (!data && bytes)
		return COS_ARGUMENTBAD;
	_cosDeviceContext prepared;
	COSRet ret = BaseAPIEx::init_cosctx(static_cast<const _cosDeviceContext *>(context),
					    &prepared);
	if (ret != COS_OK)
		return ret;
	_device_paramter_read_sd record{};
	ret = init_read_sd_context(&prepared, &record, block, data, bytes);
	return ret == COS_OK ? send(handle, prepared) : ret;
}

COSRet DiskAPI_CCoreBlockDisk::lockDisk(void *, void *, uint64_t)
{
	// Locking is not offered by this disk.
	return COS_NOT_SUPPORTED;
}

COSRet DiskAPI_CCoreBlockDisk::unlockDisk(void *, void *, uint64_t)
{
	return COS_NOT_SUPPORTED;
}
