/*
 * Type 3 fingerprint API: the shared base, constructor arguments passed through.
 */
#include "COSAPI/Disk/FPAPI_FPDiskType3.h"

FPAPI_FPDiskType3::FPAPI_FPDiskType3(BaseAPIEx_LumoKV *transport, bool enciphered)
	: FPAPI_FPDiskBase(transport, enciphered)
{
}

FPAPI_FPDiskType3::~FPAPI_FPDiskType3() = default;
