/*
 * Type 1 fingerprint API: the shared base, constructor arguments passed through.
 */
#include "COSAPI/Disk/FPAPI_FPDiskType1.h"

FPAPI_FPDiskType1::FPAPI_FPDiskType1(BaseAPIEx_LumoKV *transport, bool enciphered)
	: FPAPI_FPDiskBase(transport, enciphered)
{
}

FPAPI_FPDiskType1::~FPAPI_FPDiskType1() = default;
