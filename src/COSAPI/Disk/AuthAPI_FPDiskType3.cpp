/*
 * Type 3 disks use the base PIN commands unchanged; the constructor passes the transport and the
 * encipher flag on.
 */
#include "COSAPI/Disk/AuthAPI_FPDiskType3.h"

AuthAPI_FPDiskType3::AuthAPI_FPDiskType3(BaseAPIEx_LumoKV *transport, bool enciphered)
	: AuthAPI_FPDiskBase(transport, enciphered)
{
}

AuthAPI_FPDiskType3::~AuthAPI_FPDiskType3() = default;
