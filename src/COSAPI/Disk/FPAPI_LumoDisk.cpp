/*
 * Lumo fingerprint API: the shared base with enciphering always on.
 */
#include "COSAPI/Disk/FPAPI_LumoDisk.h"

FPAPI_LumoDisk::FPAPI_LumoDisk(BaseAPIEx_Lumo *transport) : FPAPI_FPDiskBase(transport, true)
{
}

FPAPI_LumoDisk::~FPAPI_LumoDisk() = default;
