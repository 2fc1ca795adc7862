/* Fingerprint API of the type 1 fingerprint disks: the common one. */
#ifndef COSAPI_DISK_FPAPI_FPDISKTYPE1_H
#define COSAPI_DISK_FPAPI_FPDISKTYPE1_H

#include "COSAPI/Disk/FPAPI_FPDiskBase.h"

class FPAPI_FPDiskType1 : public FPAPI_FPDiskBase
{
public:
	FPAPI_FPDiskType1(BaseAPIEx_LumoKV *transport, bool enciphered);
	~FPAPI_FPDiskType1() override;
};

#endif
