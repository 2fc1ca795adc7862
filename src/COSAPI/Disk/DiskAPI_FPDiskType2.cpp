/*
 * The common fingerprint-disk disk API plus writing the partition table, which buildTable turns
 * into one sector.
 */
#include "COSAPI/Disk/DiskAPI_FPDiskType2.h"

#include "COSAPI/Disk/FPDiskSectors.h"
#include "COSAPI/Disk/FPDiskWire.h"

using namespace cosapi::fpdisk;

DiskAPI_FPDiskType2::DiskAPI_FPDiskType2(BaseAPIEx_LumoKV *transport, bool enciphered)
	: DiskAPI_FPDiskBase(transport, enciphered)
{
}

DiskAPI_FPDiskType2::~DiskAPI_FPDiskType2() = default;

COSRet DiskAPI_FPDiskType2::setPartitionInfo(void *handle, void *context,
					     const _COSAPI_LunInfo *info, size_t count)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	// A null table or a count of zero is refused before building, and a build failure returns
	// before anything is written.
	if (!info || !count)
		return COS_ARGUMENTBAD;
	FPDiskSectors::Bytes sector;
	ret = FPDiskSectors::buildTable(info, count, sector);
	if (ret != COS_OK)
		return ret;
	return link().rawWrite(handle, context,
			       FPDiskLink::block(kTableWriteBlock, sizeof(kTableWriteBlock)), sector,
			       link().ownKey());
}
