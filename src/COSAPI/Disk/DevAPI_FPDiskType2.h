/* Device API of the type 2 fingerprint disks: the common one. */
#ifndef COSAPI_DISK_DEVAPI_FPDISKTYPE2_H
#define COSAPI_DISK_DEVAPI_FPDISKTYPE2_H

#include "COSAPI/Disk/DevAPI_FPDiskBase.h"

class DevAPI_FPDiskType2 : public DevAPI_FPDiskBase
{
public:
	DevAPI_FPDiskType2(BaseAPIEx_LumoKV *transport, bool enciphered);
	~DevAPI_FPDiskType2() override;
};

#endif
