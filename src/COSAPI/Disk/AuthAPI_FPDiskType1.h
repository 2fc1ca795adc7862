/* PIN API of the type 1 fingerprint disks: the common one. */
#ifndef COSAPI_DISK_AUTHAPI_FPDISKTYPE1_H
#define COSAPI_DISK_AUTHAPI_FPDISKTYPE1_H

#include "COSAPI/Disk/AuthAPI_FPDiskBase.h"

class AuthAPI_FPDiskType1 : public AuthAPI_FPDiskBase
{
public:
	AuthAPI_FPDiskType1(BaseAPIEx_LumoKV *transport, bool enciphered);
	~AuthAPI_FPDiskType1() override;
};

#endif
