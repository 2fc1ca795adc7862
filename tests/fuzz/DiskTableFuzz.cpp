/* The raw sectors a fingerprint disk answers with: the partition table (its
 * entries never read past the sector and never more than fit), and the
 * table built back from what was read reproduces the entries. */
#include <vector>

#include "COSAPI/Disk/FPDiskSectors.h"
#include "FuzzInput.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const ExactCopy in(data, size);
	const FPDiskSectors::Bytes sector(in.data(), in.data() + in.size());
	std::vector<_COSAPI_LunInfo> entries;
	if (FPDiskSectors::parseTable(sector, entries) != COS_OK)
		return 0;
	require(8 + 24 * entries.size() <= sector.size());
	FPDiskSectors::Bytes rebuilt;
	require(FPDiskSectors::buildTable(entries.data(), entries.size(), rebuilt) == COS_OK);
	std::vector<_COSAPI_LunInfo> again;
	require(FPDiskSectors::parseTable(rebuilt, again) == COS_OK);
	require(again.size() == entries.size());
	for (size_t i = 0; i < again.size(); ++i)
		require(again[i].lunIndex == entries[i].lunIndex &&
			again[i].lunType == entries[i].lunType &&
			again[i].lunStart == entries[i].lunStart &&
			again[i].lunSize == entries[i].lunSize);
	return 0;
}
