/*
 * Type 1 disks use the base PIN commands unchanged; the constructor passes the transport and the
 * encipher flag on.
 */
#include "COSAPI/Disk/AuthAPI_FPDiskType1.h"

AuthAPI_FPDiskType1::AuthAPI_FPDiskType1(BaseAPIEx_LumoKV *transport, bool enciphered)
	: AuthAPI_FPDiskBase(transport, enciphered)
{
}

AuthAPI_FPDiskType1::~AuthAPI_FPDiskType1() = default;
