/* PIN API of the type 3 fingerprint disks: the common one. */
#ifndef COSAPI_DISK_AUTHAPI_FPDISKTYPE3_H
#define COSAPI_DISK_AUTHAPI_FPDISKTYPE3_H

#include "COSAPI/Disk/AuthAPI_FPDiskBase.h"

class AuthAPI_FPDiskType3 : public AuthAPI_FPDiskBase
{
public:
	AuthAPI_FPDiskType3(BaseAPIEx_LumoKV *transport, bool enciphered);
	~AuthAPI_FPDiskType3() override;
};

#endif
