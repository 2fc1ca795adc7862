/* Device API of the QELM fingerprint disk and the tax disk: the
 * fingerprint-disk device API under the adapter's own key, with a shorter
 * connect (vendor channel, then half a second), the serial-number write,
 * and the fingerprint module inside the disk: its switch to its loader and
 * its firmware update through the disk. */
#ifndef COSAPI_DISK_DEVAPI_FPDISKQELM_H
#define COSAPI_DISK_DEVAPI_FPDISKQELM_H

#include <memory>

#include "COSAPI/COSAPIType.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SimpleDisk.h"
#include "COSAPI/Disk/DevAPI_FPDiskBase.h"

class DevAPI_FPDiskQELM : public DevAPI_FPDiskBase
{
public:
	explicit DevAPI_FPDiskQELM(BaseAPIEx_LumoKV *transport);
	~DevAPI_FPDiskQELM() override;

	/* The path is not used. */
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	/* Reads (image, size_t length, progress callback, user pointer, int
	 * mode); mode 1 updates the module. */
	COSRet updateCOS(void *handle, void *context, ...) override;
	/* Reads two unsigned longs (not used) and the int mode; mode 1
	 * switches the module to its loader. */
	COSRet toLoader(void *handle, void *context, ...) override;
	/* Reads (serial, size_t length). */
	COSRet writeSN(void *handle, void *context, ...) override;
	COSRet shuffle(void *handle, void *context) override;

	COSRet writeSerial(void *handle, void *context, const unsigned char *serial, size_t length);
	COSRet fpModuleToLoader(void *handle, void *context);
	/* Every block is checked before the first is sent. */
	COSRet updateFPModuleCOS(void *handle, void *context, const unsigned char *image,
				 size_t length, COSAPI_ProgressCallback progress, void *user);

private:
	/* Made with the object; no operation uses it. */
	std::unique_ptr<BaseAPIEx_SimpleDisk> simpleDisk_;
};

#endif
