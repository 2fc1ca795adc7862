/* Device API of the M630 chip's serial boot loader. Its update asks the
 * chip how many packets of the image it already holds and sends only the
 * rest, as module commands through a module adapter of its own; its
 * download sends the "U" lines of a text image through the RWB line
 * adapter; it can switch the chip to 115,200 baud. Both adapters talk to
 * the same port through the caller's handle. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_SERIALM630LOADER_H
#define COSAPI_DEVICEAPI_DEVAPI_SERIALM630LOADER_H

#include <memory>

#include "COSAPI/CommandChannel/RecvParser_SModule.h"
#include "COSAPI/DeviceAPI/Loader/LoaderDevAPI.h"

class BaseAPIEx_SerialFPModule;
class BaseAPIEx_SerialRWB;

class DevAPI_SerialM630Loader : public cosapi::loader::LoaderDevAPI
{
public:
	explicit DevAPI_SerialM630Loader(BaseAPIEx_SerialRWB *transport);
	/* With the status-parser object given (null: none). */
	DevAPI_SerialM630Loader(BaseAPIEx_SerialRWB *transport,
				std::unique_ptr<RecvParser_SModule> parser);
	~DevAPI_SerialM630Loader() override;

	/* The feature word (0x10). */
	COSRet getSupportedDevInfo(uint32_t *mask) override;
	/* Always asks the chip, whatever the flags, and fills featureWord. */
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	/* image, length, callback, user pointer: the text-line download. */
	COSRet downloadCOS(void *handle, void *context, ...) override;
	/* 115,200 baud only; the host port keeps its settings. */
	COSRet switchSerialParameter(void *handle, void *context, uint32_t baudRate,
				     unsigned char flowControl, unsigned char dataBits,
				     unsigned char parity, unsigned char stopBits) override;
	/* Raw commands go to the RWB line adapter, whose framing takes only
	 * its own text and binary commands: they are refused there. */
	COSRet sendCommand(void *handle, void *context, ...) override;
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...) override;

	COSRet updateFPModuleCOS(void *handle, void *context, const unsigned char *image,
				 size_t length, COSAPI_ProgressCallback callback, void *user) override;
	COSRet downloadCOSFile(void *handle, void *context, const unsigned char *image,
			       size_t length, COSAPI_ProgressCallback callback, void *user);

private:
	BaseAPIEx_SerialRWB *transport_;
	std::unique_ptr<RecvParser_SModule> parser_;
	std::unique_ptr<BaseAPIEx_SerialFPModule> module_;
};

#endif
