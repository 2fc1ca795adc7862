/*
 * Secure-disk API with a block base of zero for this kind.
 */
#include "COSAPI/Disk/DiskAPI_Safe2Disk.h"

DiskAPI_Safe2Disk::DiskAPI_Safe2Disk(BaseAPIEx_SafeDisk *transport)
	: DiskAPI_SafeDisk(transport, 0)
{
}

DiskAPI_Safe2Disk::~DiskAPI_Safe2Disk() = default;
