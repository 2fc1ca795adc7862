/*
 * Routes the loader device API to a profile's update and raw functions. The profile is held by
 * reference, so it must outlive the object. Device information is not offered: the mask is 0 and
 * getDeviceInfo always refuses.
 */
#include "COSAPI/DeviceAPI/Loader/HIDRecordLoaderAPI.h"

#include <cstdarg>

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/DeviceAPI/Loader/LoaderArgs.h"
#include "COSAPI/DeviceAPI/Loader/LoaderWire.h"

namespace cosapi {
namespace loader {

HIDRecordLoaderAPI::HIDRecordLoaderAPI(const HIDRecordLoaderProfile &profile, BaseAPIEx_HIDKey *transport,
				       std::unique_ptr<RecvParser_SKF> parser)
	: profile_(profile), transport_(transport), parser_(std::move(parser))
{
}

HIDRecordLoaderAPI::~HIDRecordLoaderAPI() = default;

COSRet HIDRecordLoaderAPI::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = 0;
	return COS_OK;
}

COSRet HIDRecordLoaderAPI::getDeviceInfo(void *, void *, uint32_t, _COSAPI_DevInfo *)
{
	return COS_NOT_SUPPORTED;
}

COSRet HIDRecordLoaderAPI::initdevice(void *, void *, const unsigned char *path, size_t length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	return transport_->initCommunicateMutex(path, length);
}

COSRet HIDRecordLoaderAPI::updateFPModuleCOS(void *handle, void *context, const unsigned char *image,
					     size_t length, COSAPI_ProgressCallback callback, void *user)
{
	// A missing parser ends the update with RECVPARSER_INVALID before the profile is called.
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	return profile_.update(transport_, handle, context, image, length, callback, user);
}

COSRet HIDRecordLoaderAPI::sendCommand(void *handle, void *context, ...)
{
	va_list list;
	va_start(list, context);
	// The four tail arguments are read in this order: data, length, output, output length.
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	// Nothing is checked here; null handling is left to the profile's raw function.
	return profile_.raw(transport_, handle, context, args);
}

} /* namespace loader */
} /* namespace cosapi */
