/* Device API of the serial fingerprint-module boot loader that takes the
 * firmware image in triple-DES encrypted 4096-byte blocks and then checks
 * the SHA-256 of the plain image; each loader command travels as module
 * command 0xEE.
 *
 * Stateless besides the transport (the connection's, not owned) and the
 * status-parser object. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_SERIALFP2LOADER_H
#define COSAPI_DEVICEAPI_DEVAPI_SERIALFP2LOADER_H

#include <memory>

#include "COSAPI/API/DevAPI.h"
#include "COSAPI/CommandChannel/RecvParser_SModule.h"

class BaseAPIEx_SerialFPModule;

class DevAPI_SerialFP2Loader : public DevAPI
{
public:
	explicit DevAPI_SerialFP2Loader(BaseAPIEx_SerialFPModule *transport);
	/* With the status-parser object given (null: none). */
	DevAPI_SerialFP2Loader(BaseAPIEx_SerialFPModule *transport, std::unique_ptr<RecvParser_SModule> parser);
	~DevAPI_SerialFP2Loader() override;

	/* The firmware version (0x8000). */
	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	/* Makes the adapter's device lock. */
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	/* image, length, callback, user pointer, selector (must be 1). */
	COSRet updateCOS(void *handle, void *context, ...) override;
	/* A ready module frame without its CRC; the reply comes back unmapped. */
	COSRet sendCommand(void *handle, void *context, ...) override;
	/* 1: a ready module frame, 2: raw bytes. */
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...) override;

	/* The encrypted-block procedure. */
	COSRet updateFPModuleCOS(void *handle, void *context, const unsigned char *image,
				 size_t length, COSAPI_ProgressCallback callback, void *user);

private:
	BaseAPIEx_SerialFPModule *transport_;
	std::unique_ptr<RecvParser_SModule> parser_;
};

#endif
