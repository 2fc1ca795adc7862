/* Device API of the fingerprint disks: opens the disk's vendor channel at
 * connect and closes it at disconnect, reports device information, formats
 * the disk, authenticates the host to the disk on request, reads and
 * writes its ISO area and switches it to its boot loader. With the flag set
 * the channel sectors are enciphered under the adapter's own key; the
 * information and ISO sectors always travel plain. */
#ifndef COSAPI_DISK_DEVAPI_FPDISKBASE_H
#define COSAPI_DISK_DEVAPI_FPDISKBASE_H

#include "COSAPI/CommandChannel/BaseAPIEx_LumoKV.h"
#include "COSAPI/Disk/FPDiskChannelAPI.h"

class DevAPI_FPDiskBase : public FPDiskChannelAPI
{
public:
	static constexpr uint32_t kSupportedDevInfo = 0x98018;

	DevAPI_FPDiskBase(BaseAPIEx_Sector *transport, bool enciphered);
	~DevAPI_FPDiskBase() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	COSRet formatDevice(void *handle, void *context, unsigned char mode,
			    const unsigned char *data, size_t length) override;
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	/* Switches the disk to its boot loader; no arguments are read. */
	COSRet clearCOS(void *handle, void *context, ...) override;
	COSRet getChallenge(void *handle, void *context, unsigned char *challenge,
			    size_t *length) override;
	/* Reads one argument: the key selector (unsigned long). */
	COSRet externalAuth(void *handle, void *context, ...) override;
	/* Reads (unsigned long offset, data, size_t length). */
	COSRet writeISO(void *handle, void *context, ...) override;
	/* Reads (unsigned long offset, output, size_t *length). */
	COSRet readISO(void *handle, void *context, ...) override;
	COSRet shuffle(void *handle, void *context) override;

	/* The typed operations behind the variadic slots. */
	COSRet authenticate(void *handle, void *context, unsigned char keySelector);
	COSRet writeIsoArea(void *handle, void *context, uint64_t offset, const unsigned char *data,
			    size_t length);
	COSRet readIsoArea(void *handle, void *context, uint64_t offset, unsigned char *output,
			   size_t length);

	/* r (32 fresh random bytes) followed by AES-256-ECB of (challenge XOR
	 * r) under the authentication key of the selector. */
	static COSRet generateAuthData(unsigned char keySelector, const unsigned char *challenge,
				       size_t challengeLength, unsigned char *output,
				       size_t *outputLength);

	COSRet diskToLoader(void *handle, void *context);
	COSRet handshake(void *handle, void *context);

protected:
	/* The serial-number sector, plain: [length][serial] zero-filled to
	 * 508 bytes (a longer serial is cut there), then the trailer. */
	COSRet writeSerialSector(void *handle, void *context, const unsigned char *serial,
				 size_t length);

private:
	/* Writes the authentication data. The disk does not answer it: its
	 * verdict shows in the commands that follow. */
	COSRet innerExternalAuth(void *handle, void *context, unsigned char keySelector,
				 const unsigned char *data, size_t length);
};

#endif
