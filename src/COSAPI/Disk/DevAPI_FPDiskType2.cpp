/*
 * Only forwards the transport and cipher flag to the common fingerprint-disk device API.
 */
#include "COSAPI/Disk/DevAPI_FPDiskType2.h"

DevAPI_FPDiskType2::DevAPI_FPDiskType2(BaseAPIEx_LumoKV *transport, bool enciphered)
	: DevAPI_FPDiskBase(transport, enciphered)
{
}

DevAPI_FPDiskType2::~DevAPI_FPDiskType2() = default;
