/* Device API of a vendor-class USB fingerprint module in its text boot
 * loader: the firmware image is hexadecimal text, one module command per
 * line, each sent unchanged and answered with a module status byte.
 *
 * Stateless besides the transport (the connection's, not owned) and the
 * status-parser object. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_WBFFPLOADER_H
#define COSAPI_DEVICEAPI_DEVAPI_WBFFPLOADER_H

#include <memory>

#include "COSAPI/CommandChannel/RecvParser_SModule.h"
#include "COSAPI/DeviceAPI/Loader/LoaderDevAPI.h"

class BaseAPIEx_WBFKey;

class DevAPI_WBFFPLoader : public cosapi::loader::LoaderDevAPI
{
public:
	explicit DevAPI_WBFFPLoader(BaseAPIEx_WBFKey *transport);
	/* With the status-parser object given (null: none, every operation
	 * that needs it fails with RECVPARSER_INVALID). */
	DevAPI_WBFFPLoader(BaseAPIEx_WBFKey *transport, std::unique_ptr<RecvParser_SModule> parser);
	~DevAPI_WBFFPLoader() override;

	/* Mask 0: the loader reports nothing. */
	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	/* A ready module frame without its CRC; the reply frame comes back
	 * without CRC and without status mapping. */
	COSRet sendCommand(void *handle, void *context, ...) override;
	/* Type 1 as sendCommand, type 2 raw bytes behind the transport's tag. */
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...) override;

	/* The text-line procedure. */
	COSRet updateFPModuleCOS(void *handle, void *context, const unsigned char *image,
				 size_t length, COSAPI_ProgressCallback callback, void *user) override;

private:
	BaseAPIEx_WBFKey *transport_;
	std::unique_ptr<RecvParser_SModule> parser_;
};

#endif
