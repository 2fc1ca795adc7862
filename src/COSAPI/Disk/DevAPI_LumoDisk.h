/* Device API of the Lumo fingerprint disk: at connect the host proves
 * itself to the disk under a key made of the disk's own fresh random
 * number, then the vendor channel opens; it reports the serial number and
 * firmware version, formats the disk, and reads the disk information and
 * random numbers. Sectors travel under the adapter's own key except the
 * random number (plain) and the authentication (its own key). */
#ifndef COSAPI_DISK_DEVAPI_LUMODISK_H
#define COSAPI_DISK_DEVAPI_LUMODISK_H

#include "COSAPI/CommandChannel/BaseAPIEx_Lumo.h"
#include "COSAPI/Disk/FPDiskChannelAPI.h"
#include "COSAPI/Disk/LumoDiskSectors.h"

class DevAPI_LumoDisk : public FPDiskChannelAPI
{
public:
	static constexpr uint32_t kSupportedDevInfo = 0x18;

	explicit DevAPI_LumoDisk(BaseAPIEx_Lumo *transport);
	~DevAPI_LumoDisk() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	COSRet formatDevice(void *handle, void *context, unsigned char mode,
			    const unsigned char *data, size_t length) override;
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;

	/* 32 random bytes of the disk; a null output asks for the length. */
	COSRet genRandom(void *handle, void *context, unsigned char *output, size_t *length);
	/* The authentication sector under the given 32-byte key. */
	COSRet devAuth(void *handle, void *context, const unsigned char *key, size_t length);
	COSRet getDiskInfo(void *handle, void *context, _Lumo_DiskInfo *info);
};

#endif
