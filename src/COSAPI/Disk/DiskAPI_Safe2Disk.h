/* Block and partition API of the second secure-disk kind: block numbers go
 * to the disk unchanged. */
#ifndef COSAPI_DISK_DISKAPI_SAFE2DISK_H
#define COSAPI_DISK_DISKAPI_SAFE2DISK_H

#include "COSAPI/Disk/DiskAPI_SafeDisk.h"

class DiskAPI_Safe2Disk : public DiskAPI_SafeDisk
{
public:
	explicit DiskAPI_Safe2Disk(BaseAPIEx_SafeDisk *transport);
	~DiskAPI_Safe2Disk() override;
};

#endif
