/*
 * Reads and writes blocks of the secure disk with plain vendor commands, and reads its partition
 * table under the link's channel; lock, unlock and sector size answer NOT_SUPPORTED. Every block
 * command is built by blockCommand, which adds the block base and refuses ranges past 32-bit
 * addresses. Reads are split into parts of at most kMaxReadBlocks; writes larger than
 * kMaxWriteBlocks are refused.
 */
#include "COSAPI/Disk/DiskAPI_SafeDisk.h"

#include <algorithm>
#include <cstring>

#include "COSAPI/CommandChannel/RecvParser_Velaro.h"
#include "COSAPI/Disk/FPDiskSectors.h"
#include "COSAPI/Disk/FPDiskWire.h"
#include "COSAPI/Disk/SafeDiskWire.h"

using namespace cosapi::safedisk;
using Bytes = FPDiskLink::Bytes;
using cosapi::fpdisk::kSector;

// The public constructor uses the kind's own block base; subclasses pass theirs.
DiskAPI_SafeDisk::DiskAPI_SafeDisk(BaseAPIEx_SafeDisk *transport)
	: DiskAPI_SafeDisk(transport, kSafeDiskBlockBase)
{
}

DiskAPI_SafeDisk::DiskAPI_SafeDisk(BaseAPIEx_SafeDisk *transport, uint64_t blockBase)
	: blockBase_(blockBase),
	  link_(transport, transport ? transport->getCryptParam() : nullptr),
	  parser_(std::make_unique<RecvParser_Velaro>())
{
}

DiskAPI_SafeDisk::~DiskAPI_SafeDisk() = default;

COSRet DiskAPI_SafeDisk::ready() const
{
	if (!link_.transport())
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	return COS_OK;
}

COSRet DiskAPI_SafeDisk::blockCommand(const uint8_t (&lead)[3], uint64_t block, uint64_t count,
				      Bytes &out) const
{
	/* A cut address would reach another block than the one asked for. */
	if (block > UINT32_MAX || count > UINT32_MAX || block + blockBase_ + count > UINT32_MAX + 1ull)
		return COS_ARGUMENTBAD;
	// The address and the count are written little-endian, four bytes each, into the command
	// block. With a base of 0, block 0xFFFFFFFE and count 2 end exactly at 2^32 and pass; a count
	// of 3 is refused.
	const uint64_t address = block + blockBase_;
	out = FPDiskLink::block(lead, sizeof(lead));
	for (size_t i = 0; i < 4; ++i) {
		out[kBlockAddressAt + i] = static_cast<unsigned char>(address >> (8 * i));
		out[kBlockCountAt + i] = static_cast<unsigned char>(count >> (8 * i));
	}
	return COS_OK;
}

COSRet DiskAPI_SafeDisk::readBlockData(void *handle, void *context, uint64_t block,
				       unsigned char *data, size_t count)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	Bytes whole;
	// The whole range is checked once before any part is read, so a bad range fails with nothing
	// sent.
	if ((ret = blockCommand(kBlockReadBlock, block, count, whole)) != COS_OK)
		return ret;
	/* One read fills the adapter's buffer at most: longer reads go in
	 * parts. */
	for (uint64_t done = 0; done < count;) {
		// Each part is at most kMaxReadBlocks long and its command carries the part's own start
		// block.
		const uint64_t part = std::min<uint64_t>(count - done, kMaxReadBlocks);
		Bytes command;
		if ((ret = blockCommand(kBlockReadBlock, block + done, part, command)) != COS_OK)
			return ret;
		Bytes reply;
		// With no channel parameters the data travel plain.
		ret = link_.rawRead(handle, context, command, static_cast<size_t>(part * kSector),
				    reply, nullptr);
		if (ret != COS_OK)
			return ret;
		// A reply shorter than the part is refused; longer replies are cut to the part's size.
		if (reply.size() < part * kSector)
			return COS_RECEIVE_DATA_INVALID;
		if (data)
			std::memcpy(data + done * kSector, reply.data(),
				    static_cast<size_t>(part * kSector));
		done += part;
	}
	return COS_OK;
}

COSRet DiskAPI_SafeDisk::writeBlockData(void *handle, void *context, uint64_t block,
					const unsigned char *data, size_t count)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	/* The command block and the data share the adapter's buffer. */
	if (count > kMaxWriteBlocks)
		return COS_BUFFER_TOO_SMALL;
	// A null buffer is allowed only for a count of 0.
	if (!data && count)
		return COS_ARGUMENTBAD;
	Bytes command;
	if ((ret = blockCommand(kBlockWriteBlock, block, count, command)) != COS_OK)
		return ret;
	// count blocks of 512 bytes are copied from the caller, so data must hold count * kSector
	// bytes.
	const Bytes blocks(data, data + count * kSector);
	return link_.rawWrite(handle, context, command, blocks, nullptr);
}

COSRet DiskAPI_SafeDisk::getSectorSize(void *, void *, uint64_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet DiskAPI_SafeDisk::lockDisk(void *, void *, uint64_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet DiskAPI_SafeDisk::unlockDisk(void *, void *, uint64_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet DiskAPI_SafeDisk::getPartitionInfo(void *handle, void *context, _COSAPI_LunInfo *info,
					  size_t *count)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!count)
		return COS_ARGUMENTBAD;
	Bytes sector;
	ret = link_.rawRead(handle, context,
			    FPDiskLink::block(cosapi::fpdisk::kTableReadBlock,
					      sizeof(cosapi::fpdisk::kTableReadBlock)),
			    kSector, sector, link_.channel());
	if (ret != COS_OK)
		return ret;
	std::vector<_COSAPI_LunInfo> entries;
	ret = FPDiskSectors::parseTable(sector, entries);
	if (ret != COS_OK)
		return ret;
	const size_t n = entries.size();
	// A null array asks only for the count; a short one gets the needed count and
	// BUFFER_TOO_SMALL.
	if (!info) {
		*count = n;
		return COS_OK;
	}
	if (*count < n) {
		*count = n;
		return COS_BUFFER_TOO_SMALL;
	}
	std::copy(entries.begin(), entries.end(), info);
	*count = n;
	return COS_OK;
}
