/* Device API of the secure USB disks: the host authenticates to the disk
 * at connect (the disk does not answer it; a refused host finds its block
 * and PIN commands refused), reads the serial number and a challenge,
 * writes the serial number, reads and writes the ISO area, switches the
 * disk to its boot ROM and passes ready APDUs through. The fingerprint disks' formats, over the
 * secure-disk adapter; authentication and boot-ROM sectors under the
 * adapter's own key, the others plain. */
#ifndef COSAPI_DISK_DEVAPI_SAFEDISK_H
#define COSAPI_DISK_DEVAPI_SAFEDISK_H

#include "COSAPI/CommandChannel/BaseAPIEx_SafeDisk.h"
#include "COSAPI/Disk/DevAPI_FPDiskBase.h"

class DevAPI_SafeDisk : public DevAPI_FPDiskBase
{
public:
	static constexpr uint32_t kSupportedDevInfo = 0x8;

	explicit DevAPI_SafeDisk(BaseAPIEx_SafeDisk *transport);
	~DevAPI_SafeDisk() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet formatDevice(void *handle, void *context, unsigned char mode,
			    const unsigned char *data, size_t length) override;
	/* Authenticates with key selector 1. */
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	COSRet uninitdevice(void *handle, void *context) override;
	COSRet shuffle(void *handle, void *context) override;
	/* Reads (serial, size_t length). */
	COSRet writeSN(void *handle, void *context, ...) override;
	/* Type 3 (a ready APDU) only; reads (command, size_t length, output,
	 * size_t *output length). */
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...) override;

	COSRet writeSerial(void *handle, void *context, const unsigned char *serial, size_t length);
	/* The reply bytes as they come; a null output asks for the length. */
	COSRet sendApdu(void *handle, void *context, _COSAPI_CMDSET_TYPE type,
			const unsigned char *command, size_t length, unsigned char *output,
			size_t *outputLength);
};

#endif
