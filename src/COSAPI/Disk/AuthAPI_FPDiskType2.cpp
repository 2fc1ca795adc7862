/*
 * Type 2 disks use the base PIN commands unchanged; the constructor passes the transport and the
 * encipher flag on.
 */
#include "COSAPI/Disk/AuthAPI_FPDiskType2.h"

AuthAPI_FPDiskType2::AuthAPI_FPDiskType2(BaseAPIEx_LumoKV *transport, bool enciphered)
	: AuthAPI_FPDiskBase(transport, enciphered)
{
}

AuthAPI_FPDiskType2::~AuthAPI_FPDiskType2() = default;
