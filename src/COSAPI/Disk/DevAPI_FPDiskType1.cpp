/*
 * Adds nothing to the common fingerprint-disk device API; the cipher flag passes straight through.
 */
#include "COSAPI/Disk/DevAPI_FPDiskType1.h"

DevAPI_FPDiskType1::DevAPI_FPDiskType1(BaseAPIEx_LumoKV *transport, bool enciphered)
	: DevAPI_FPDiskBase(transport, enciphered)
{
}

DevAPI_FPDiskType1::~DevAPI_FPDiskType1() = default;
