/*
 * Only passes the transport and cipher flag to the common fingerprint-disk disk API.
 */
#include "COSAPI/Disk/DiskAPI_FPDiskType1.h"

DiskAPI_FPDiskType1::DiskAPI_FPDiskType1(BaseAPIEx_LumoKV *transport, bool enciphered)
	: DiskAPI_FPDiskBase(transport, enciphered)
{
}

DiskAPI_FPDiskType1::~DiskAPI_FPDiskType1() = default;
