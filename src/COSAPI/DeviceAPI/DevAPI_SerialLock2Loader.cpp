#include "COSAPI/DeviceAPI/DevAPI_SerialLock2Loader.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialLockFPModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialLockFPModule.h"
#include "COSAPI/DeviceAPI/Loader/LoaderArgs.h"
#include "COSAPI/DeviceAPI/Loader/LoaderWire.h"
#include "COSAPI/DeviceAPI/Loader/SerialBlockLoader.h"

using cosapi::loader::RawCommandArgs;
using cosapi::loader::UpdateArgs;
using Ops = cosapi::loader::SerialBlockLoader<BaseAPIEx_SerialLockFPModule, ProtocalParam_SerialLockFPModule>;

DevAPI_SerialLock2Loader::DevAPI_SerialLock2Loader(BaseAPIEx_SerialLockFPModule *transport)
	: DevAPI_SerialLock2Loader(transport, std::make_unique<RecvParser_SModule>())
{
}

DevAPI_SerialLock2Loader::DevAPI_SerialLock2Loader(BaseAPIEx_SerialLockFPModule *transport, std::unique_ptr<RecvParser_SModule> parser)
	: transport_(transport), parser_(std::move(parser))
{
}

DevAPI_SerialLock2Loader::~DevAPI_SerialLock2Loader() = default;

COSRet DevAPI_SerialLock2Loader::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = COSAPI_DEVINFO_FIRMWAREVERSION;
	return COS_OK;
}

COSRet DevAPI_SerialLock2Loader::getDeviceInfo(void *handle, void *context, uint32_t flags,
					       _COSAPI_DevInfo *info)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	if (!info)
		return COS_ARGUMENTBAD;
	uint32_t mask = 0;
	COSRet ret = getSupportedDevInfo(&mask);
	if (ret != COS_OK)
		return ret;
	if (flags & ~mask)
		return COS_NOT_SUPPORTED;
	if (!(flags & COSAPI_DEVINFO_FIRMWAREVERSION))
		return COS_OK;
	return Ops::version(transport_, handle, context, *info);
}

COSRet DevAPI_SerialLock2Loader::initdevice(void *, void *, const unsigned char *path, size_t length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	return transport_->initCommunicateMutex(path, length);
}

COSRet DevAPI_SerialLock2Loader::updateCOS(void *handle, void *context, ...)
{
	va_list list;
	va_start(list, context);
	const UpdateArgs args = UpdateArgs::read(list);
	va_end(list);
	if (args.selector != cosapi::loaderwire::kUpdateSelector)
		return COS_ARGUMENTBAD;
	return updateFPModuleCOS(handle, context, args.image, args.length, args.callback,
				 args.user);
}

COSRet DevAPI_SerialLock2Loader::updateFPModuleCOS(void *handle, void *context, const unsigned char *image,
						   size_t length, COSAPI_ProgressCallback callback, void *user)
{
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	return Ops::update(transport_, handle, context, image, length, callback, user);
}

COSRet DevAPI_SerialLock2Loader::sendCommand(void *handle, void *context, ...)
{
	va_list list;
	va_start(list, context);
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	return Ops::raw(transport_, handle, context, COSAPI_CMDSET_BINARY, args);
}

COSRet DevAPI_SerialLock2Loader::sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...)
{
	va_list list;
	va_start(list, type);
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	return Ops::raw(transport_, handle, context, type, args);
}
