/* Device API of the type 3 fingerprint disks: no device name. */
#ifndef COSAPI_DISK_DEVAPI_FPDISKTYPE3_H
#define COSAPI_DISK_DEVAPI_FPDISKTYPE3_H

#include "COSAPI/Disk/DevAPI_FPDiskBase.h"

class DevAPI_FPDiskType3 : public DevAPI_FPDiskBase
{
public:
	static constexpr uint32_t kSupportedDevInfo = 0x18018;

	DevAPI_FPDiskType3(BaseAPIEx_LumoKV *transport, bool enciphered);
	~DevAPI_FPDiskType3() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
};

#endif
