/* Method bodies of SerialBlockLoaderAPI; included only where a loader
 * instantiates it for its adapter. */
#ifndef COSAPI_DEVICEAPI_LOADER_SERIALBLOCKLOADERAPIIMPL_H
#define COSAPI_DEVICEAPI_LOADER_SERIALBLOCKLOADERAPIIMPL_H

#include <cstdarg>

#include "COSAPI/DeviceAPI/Loader/LoaderArgs.h"
#include "COSAPI/DeviceAPI/Loader/LoaderWire.h"
#include "COSAPI/DeviceAPI/Loader/SerialBlockLoader.h"
#include "COSAPI/DeviceAPI/Loader/SerialBlockLoaderAPI.h"

namespace cosapi {
namespace loader {

// Keeps the transport as a borrowed pointer and takes ownership of the parser. A null transport is
// accepted here; initdevice and the update path refuse it later with BASEAPI_INVALID.
template<class Transport, class Param>
SerialBlockLoaderAPI<Transport, Param>::SerialBlockLoaderAPI(Transport *transport,
							     std::unique_ptr<RecvParser_SModule> parser)
	: transport_(transport), parser_(std::move(parser))
{
}

template<class Transport, class Param>
SerialBlockLoaderAPI<Transport, Param>::~SerialBlockLoaderAPI() = default;

template<class Transport, class Param>
COSRet SerialBlockLoaderAPI<Transport, Param>::getSupportedDevInfo(uint32_t *mask)
{
	// A null mask is ARGUMENTBAD and nothing is written. Otherwise the firmware version is the
	// only item offered.
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = COSAPI_DEVINFO_FIRMWAREVERSION;
	return COS_OK;
}

template<class Transport, class Param>
COSRet SerialBlockLoaderAPI<Transport, Param>::getDeviceInfo(void *handle, void *context, uint32_t flags,
							     _COSAPI_DevInfo *info)
{
	// Any failure from infoRequestReady is returned before a device command is sent.
	COSRet ret = infoRequestReady(transport_, parser_.get(), flags, info);
	if (ret != COS_OK)
		return ret;
	// Without the firmware-version flag, nothing goes to the device and the call succeeds.
	if (!(flags & COSAPI_DEVINFO_FIRMWAREVERSION))
		return COS_OK;
	// The version request runs on a private timed copy of the context, so the caller's context is
	// never changed.
	return SerialBlockLoader<Transport, Param>::version(transport_, handle, context, *info);
}

template<class Transport, class Param>
COSRet SerialBlockLoaderAPI<Transport, Param>::initdevice(void *, void *, const unsigned char *path,
							  size_t length)
{
	// handle and context are ignored; the lock is made from the path alone.
	if (!transport_)
		return COS_BASEAPI_INVALID;
	return transport_->initCommunicateMutex(path, length);
}

template<class Transport, class Param>
COSRet SerialBlockLoaderAPI<Transport, Param>::updateFPModuleCOS(void *handle, void *context,
								 const unsigned char *image, size_t length,
								 COSAPI_ProgressCallback callback, void *user)
{
	// The update path itself takes no parser. This check only refuses an API built without one,
	// before anything is sent.
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	return SerialBlockLoader<Transport, Param>::update(transport_, handle, context, image, length,
							   callback, user);
}

template<class Transport, class Param>
COSRet SerialBlockLoaderAPI<Transport, Param>::sendCommand(void *handle, void *context, ...)
{
	va_list list;
	va_start(list, context);
	// The variadic arguments are read once into RawCommandArgs, and va_end runs before the
	// exchange, so list is never used after it ends.
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	// sendCommand always uses the binary type, which is the ready-module-frame path of the shared
	// raw command.
	return SerialBlockLoader<Transport, Param>::raw(transport_, handle, context, COSAPI_CMDSET_BINARY,
							args);
}

template<class Transport, class Param>
COSRet SerialBlockLoaderAPI<Transport, Param>::sendCommandEx(void *handle, void *context,
							     _COSAPI_CMDSET_TYPE type, ...)
{
	va_list list;
	va_start(list, type);
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	// The caller's type is passed through unchecked; the shared raw command decides which types
	// are taken.
	return SerialBlockLoader<Transport, Param>::raw(transport_, handle, context, type, args);
}

} // namespace loader
} // namespace cosapi

#endif
