#include "COSAPI/DeviceAPI/DevAPI_EWalletLoader.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDKey.h"
#include "COSAPI/DeviceAPI/Loader/HIDRecordLoader.h"
#include "COSAPI/DeviceAPI/Loader/LoaderArgs.h"
#include "COSAPI/DeviceAPI/Loader/LoaderWire.h"

using cosapi::loader::RawCommandArgs;
using cosapi::loader::UpdateArgs;
/* The e-wallet loaders send one more report after each reply. */
using Ops = cosapi::loader::HIDRecordLoader<ProtocalParam_HIDKey>;

DevAPI_EWalletLoader::DevAPI_EWalletLoader(BaseAPIEx_HIDKey *transport)
	: DevAPI_EWalletLoader(transport, std::make_unique<RecvParser_SKF>())
{
}

DevAPI_EWalletLoader::DevAPI_EWalletLoader(BaseAPIEx_HIDKey *transport, std::unique_ptr<RecvParser_SKF> parser)
	: transport_(transport), parser_(std::move(parser))
{
}

DevAPI_EWalletLoader::~DevAPI_EWalletLoader() = default;

COSRet DevAPI_EWalletLoader::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = 0;
	return COS_OK;
}

COSRet DevAPI_EWalletLoader::getDeviceInfo(void *, void *, uint32_t, _COSAPI_DevInfo *)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI_EWalletLoader::initdevice(void *, void *, const unsigned char *path, size_t length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	return transport_->initCommunicateMutex(path, length);
}

COSRet DevAPI_EWalletLoader::updateCOS(void *handle, void *context, ...)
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

COSRet DevAPI_EWalletLoader::updateFPModuleCOS(void *handle, void *context, const unsigned char *image,
					       size_t length, COSAPI_ProgressCallback callback, void *user)
{
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	return Ops::update(transport_, handle, context, image, length, callback, user);
}

COSRet DevAPI_EWalletLoader::sendCommand(void *handle, void *context, ...)
{
	va_list list;
	va_start(list, context);
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	return Ops::raw(transport_, handle, context, args);
}
