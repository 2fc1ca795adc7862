/*
 * Type 2 fingerprint API: the shared base, constructor arguments passed through.
 */
#include "COSAPI/Disk/FPAPI_FPDiskType2.h"

FPAPI_FPDiskType2::FPAPI_FPDiskType2(BaseAPIEx_LumoKV *transport, bool enciphered)
	: FPAPI_FPDiskBase(transport, enciphered)
{
}

FPAPI_FPDiskType2::~FPAPI_FPDiskType2() = default;
