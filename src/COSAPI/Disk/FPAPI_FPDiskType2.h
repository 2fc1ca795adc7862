/* Fingerprint API of the type 2 fingerprint disks: the common one. */
#ifndef COSAPI_DISK_FPAPI_FPDISKTYPE2_H
#define COSAPI_DISK_FPAPI_FPDISKTYPE2_H

#include "COSAPI/Disk/FPAPI_FPDiskBase.h"

class FPAPI_FPDiskType2 : public FPAPI_FPDiskBase
{
public:
	FPAPI_FPDiskType2(BaseAPIEx_LumoKV *transport, bool enciphered);
	~FPAPI_FPDiskType2() override;
};

#endif
