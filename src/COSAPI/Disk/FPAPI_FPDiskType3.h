/* Fingerprint API of the type 3 fingerprint disks: the common one. */
#ifndef COSAPI_DISK_FPAPI_FPDISKTYPE3_H
#define COSAPI_DISK_FPAPI_FPDISKTYPE3_H

#include "COSAPI/Disk/FPAPI_FPDiskBase.h"

class FPAPI_FPDiskType3 : public FPAPI_FPDiskBase
{
public:
	FPAPI_FPDiskType3(BaseAPIEx_LumoKV *transport, bool enciphered);
	~FPAPI_FPDiskType3() override;
};

#endif
