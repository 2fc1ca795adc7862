/* The raw sectors the disk families share: the command sector with its
 * trailer, the lock-state query, and the partition table, read through the
 * bounds-checked reader and written entry by entry. */
#ifndef COSAPI_DISK_FPDISKSECTORS_H
#define COSAPI_DISK_FPDISKSECTORS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "COSAPI/COSAPIType.h"
#include "COSAPI/Disk/FPDiskLink.h"

class FPDiskSectors
{
public:
	using Bytes = FPDiskLink::Bytes;

	/* The content zero-filled to 508 bytes, then the trailer. */
	static Bytes commandSector(const Bytes &content);

	/* The 512-byte answer to the lock-state query with selector q. */
	static COSRet lockState(const FPDiskLink &link, void *handle, void *context,
				const CmdCryptParam *key, unsigned char query, Bytes &state);

	template<size_t N>
	static bool startsWith(const Bytes &bytes, const uint8_t (&lead)[N])
	{
		if (bytes.size() < N)
			return false;
		for (size_t i = 0; i < N; ++i)
			if (bytes[i] != lead[i])
				return false;
		return true;
	}

	/* The entries of a partition table sector, each with all fields and
	 * 512-byte sectors; a count whose entries do not fit the sector is
	 * RECEIVE_DATA_INVALID. */
	static COSRet parseTable(const Bytes &sector, std::vector<_COSAPI_LunInfo> &entries);
	/* The table sector of count entries; more than fit is IN_DATA_INVALID. */
	static COSRet buildTable(const _COSAPI_LunInfo *entries, size_t count, Bytes &sector);
};

#endif
