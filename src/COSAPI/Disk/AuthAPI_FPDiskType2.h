/* PIN API of the type 2 fingerprint disks: the common one. */
#ifndef COSAPI_DISK_AUTHAPI_FPDISKTYPE2_H
#define COSAPI_DISK_AUTHAPI_FPDISKTYPE2_H

#include "COSAPI/Disk/AuthAPI_FPDiskBase.h"

class AuthAPI_FPDiskType2 : public AuthAPI_FPDiskBase
{
public:
	AuthAPI_FPDiskType2(BaseAPIEx_LumoKV *transport, bool enciphered);
	~AuthAPI_FPDiskType2() override;
};

#endif
