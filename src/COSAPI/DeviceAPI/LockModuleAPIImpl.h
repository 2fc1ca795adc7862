/* Method bodies of LockModuleAPI; included only where a module instantiates
 * it for its adapter. */
#ifndef COSAPI_DEVICEAPI_LOCKMODULEAPIIMPL_H
#define COSAPI_DEVICEAPI_LOCKMODULEAPIIMPL_H

#include <cstdarg>

#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"
#include "COSAPI/DeviceAPI/LockModuleAPI.h"
#include "COSAPI/DeviceAPI/LockModuleCommand.h"
#include "COSAPI/DeviceAPI/Loader/TimedContext.h"

namespace cosapi {
namespace lockdev {

/* Each instance owns its own status parser, while the transport is borrowed and may be null until
   a command checks it. */
template<class Transport, class Param>
LockModuleAPI<Transport, Param>::LockModuleAPI(Transport *transport)
	: transport_(transport), parser_(std::make_unique<RecvParser_LockModule>())
{
}

template<class Transport, class Param>
LockModuleAPI<Transport, Param>::~LockModuleAPI() = default;

template<class Transport, class Param>
COSRet LockModuleAPI<Transport, Param>::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = 0;
	return COS_OK;
}

template<class Transport, class Param>
COSRet LockModuleAPI<Transport, Param>::getDeviceInfo(void *, void *, uint32_t, _COSAPI_DevInfo *)
{
	return COS_NOT_SUPPORTED;
}

template<class Transport, class Param>
COSRet LockModuleAPI<Transport, Param>::clearCOS(void *handle, void *context, ...)
{
	/* The variadic arguments are never read, so callers may pass anything or nothing after
	   context. */
	return clearUserCOS(handle, context);
}

template<class Transport, class Param>
COSRet LockModuleAPI<Transport, Param>::clearUserCOS(void *handle, void *context)
{
	/* A fresh default framing record is made for each command. */
	Param param;
	CmdSet_LockModule reply;
	/* The caller's context is passed as it is, so the erase runs under the caller's time-out, not
	   a fixed one. The data is the single byte kEraseWhole. */
	return lockCommand(transport_, &param, handle,
			   static_cast<const _cosDeviceContext *>(context), kCodeEraseApplication,
			   &kEraseWhole, 1, reply);
}

template<class Transport, class Param>
COSRet LockModuleAPI<Transport, Param>::toLoader(void *handle, void *context, ...)
{
	va_list list;
	va_start(list, context);
	/* readToLoaderMode skips the two unsigned longs and returns the mode that follows them. */
	const int mode = cosapi::fpdev::readToLoaderMode(list);
	va_end(list);
	if (mode != kToLoaderMode)
		return COS_ARGUMENTBAD;
	return fpModuleToLoader(handle, context);
}

template<class Transport, class Param>
COSRet LockModuleAPI<Transport, Param>::fpModuleToLoader(void *handle, void *context)
{
	/* This is checked before the context is copied, so a null transport returns without touching
	   context. */
	if (!transport_)
		return COS_BASEAPI_INVALID;
	_cosDeviceContext local;
	/* The caller's context is copied with a fixed 1000 ms time-out; the original is left
	   unchanged. */
	COSRet ret = cosapi::loader::timedContext(context, kToLoaderTimeoutMs, local);
	if (ret != COS_OK)
		return ret;
	Param param;
	CmdSet_LockModule reply;
	/* The four-byte loader tag is sent as the command data. */
	return lockCommand(transport_, &param, handle, &local, kCodeToLoader, kLoaderTag,
			   sizeof(kLoaderTag), reply);
}

} /* namespace lockdev */
} /* namespace cosapi */

#endif
