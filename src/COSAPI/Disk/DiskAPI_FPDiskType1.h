/* Disk API of the type 1 fingerprint disks: the common one. */
#ifndef COSAPI_DISK_DISKAPI_FPDISKTYPE1_H
#define COSAPI_DISK_DISKAPI_FPDISKTYPE1_H

#include "COSAPI/Disk/DiskAPI_FPDiskBase.h"

class DiskAPI_FPDiskType1 : public DiskAPI_FPDiskBase
{
public:
	DiskAPI_FPDiskType1(BaseAPIEx_LumoKV *transport, bool enciphered);
	~DiskAPI_FPDiskType1() override;
};

#endif
