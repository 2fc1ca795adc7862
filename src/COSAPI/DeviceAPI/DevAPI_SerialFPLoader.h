/* Device API of the serial fingerprint-module boot loader whose firmware
 * image is a list of APDU records: each record, unchanged, is the data of
 * one module command 0xEE. It also reports the loader's feature byte.
 *
 * Stateless besides the transport (the connection's, not owned) and the
 * status-parser object. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_SERIALFPLOADER_H
#define COSAPI_DEVICEAPI_DEVAPI_SERIALFPLOADER_H

#include <memory>

#include "COSAPI/CommandChannel/RecvParser_SModule.h"
#include "COSAPI/DeviceAPI/Loader/LoaderDevAPI.h"

class BaseAPIEx_SerialFPModule;

class DevAPI_SerialFPLoader : public cosapi::loader::LoaderDevAPI
{
public:
	explicit DevAPI_SerialFPLoader(BaseAPIEx_SerialFPModule *transport);
	/* With the status-parser object given (null: none). */
	DevAPI_SerialFPLoader(BaseAPIEx_SerialFPModule *transport,
			      std::unique_ptr<RecvParser_SModule> parser);
	~DevAPI_SerialFPLoader() override;

	/* The feature word (0x10). */
	COSRet getSupportedDevInfo(uint32_t *mask) override;
	/* Bit 0x10: the lowest byte of featureWord becomes the loader's first
	 * data byte plus 1 (modulo 256); the other bytes stay. */
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	/* Nothing to download on this loader: OK without I/O. */
	COSRet downloadCOS(void *handle, void *context, ...) override;
	COSRet sendCommand(void *handle, void *context, ...) override;
	/* 1: a ready module frame, 2: raw bytes. */
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...) override;

	/* The record replay. */
	COSRet updateFPModuleCOS(void *handle, void *context, const unsigned char *image,
				 size_t length, COSAPI_ProgressCallback callback, void *user) override;

private:
	BaseAPIEx_SerialFPModule *transport_;
	std::unique_ptr<RecvParser_SModule> parser_;
};

#endif
