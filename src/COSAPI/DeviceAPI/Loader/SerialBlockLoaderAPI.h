/* Device API body of the serial encrypted-block boot loaders: the firmware
 * image goes in triple-DES encrypted 4096-byte blocks, then the SHA-256 of
 * the plain image is checked; each loader command travels as module
 * command 0xEE. Parameterised by the serial adapter and its framing record
 * type; the method bodies are in SerialBlockLoaderAPIImpl.h and are
 * instantiated once per adapter by the loader that uses it.
 *
 * Stateless besides the transport (the connection's, not owned) and the
 * status-parser object. */
#ifndef COSAPI_DEVICEAPI_LOADER_SERIALBLOCKLOADERAPI_H
#define COSAPI_DEVICEAPI_LOADER_SERIALBLOCKLOADERAPI_H

#include <memory>

#include "COSAPI/CommandChannel/RecvParser_SModule.h"
#include "COSAPI/DeviceAPI/Loader/LoaderDevAPI.h"

namespace cosapi {
namespace loader {

template<class Transport, class Param>
class SerialBlockLoaderAPI : public LoaderDevAPI
{
public:
	~SerialBlockLoaderAPI() override;

	/* The firmware version (0x8000). */
	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	/* Makes the adapter's device lock. */
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	/* A ready module frame without its CRC; the reply comes back unmapped. */
	COSRet sendCommand(void *handle, void *context, ...) override;
	/* 1: a ready module frame, 2: raw bytes. */
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...) override;

	/* The encrypted-block procedure. */
	COSRet updateFPModuleCOS(void *handle, void *context, const unsigned char *image,
				 size_t length, COSAPI_ProgressCallback callback, void *user) override;

protected:
	SerialBlockLoaderAPI(Transport *transport, std::unique_ptr<RecvParser_SModule> parser);

private:
	Transport *transport_;
	std::unique_ptr<RecvParser_SModule> parser_;
};

} // namespace loader
} // namespace cosapi

#endif
