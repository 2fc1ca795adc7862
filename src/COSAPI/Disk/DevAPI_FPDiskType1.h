/* Device API of the type 1 fingerprint disks: the common one. */
#ifndef COSAPI_DISK_DEVAPI_FPDISKTYPE1_H
#define COSAPI_DISK_DEVAPI_FPDISKTYPE1_H

#include "COSAPI/Disk/DevAPI_FPDiskBase.h"

class DevAPI_FPDiskType1 : public DevAPI_FPDiskBase
{
public:
	DevAPI_FPDiskType1(BaseAPIEx_LumoKV *transport, bool enciphered);
	~DevAPI_FPDiskType1() override;
};

#endif
