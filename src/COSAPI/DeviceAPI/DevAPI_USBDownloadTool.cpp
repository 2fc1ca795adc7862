/*
 * Passes caller-built commands to the module through moduleRawCommand and reports no device
 * information. Each call builds a fresh protocol parameter, so nothing carries over between calls.
 */
#include "COSAPI/DeviceAPI/DevAPI_USBDownloadTool.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "COSAPI/DeviceAPI/Loader/LoaderArgs.h"
#include "COSAPI/DeviceAPI/Loader/LoaderRawExchange.h"
#include "COSAPI/DeviceAPI/Loader/ModuleRawCommand.h"

using cosapi::loader::RawCommandArgs;
using cosapi::loader::moduleRawCommand;

DevAPI_USBDownloadTool::DevAPI_USBDownloadTool(BaseAPIEx_WBFKey *transport)
	: transport_(transport)
{
}

DevAPI_USBDownloadTool::~DevAPI_USBDownloadTool() = default;

COSRet DevAPI_USBDownloadTool::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = 0;
	return COS_OK;
}

COSRet DevAPI_USBDownloadTool::getDeviceInfo(void *, void *, uint32_t, _COSAPI_DevInfo *)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI_USBDownloadTool::sendCommand(void *handle, void *context, ...)
{
	va_list list;
	va_start(list, context);
	// The arguments are copied out of the list into args, which stays usable after va_end.
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	ProtocalParam_WBFKey param;
	// The plain entry point always uses the raw command-set type. sendCommandEx passes the
	// caller's type through for moduleRawCommand to accept or reject.
	return moduleRawCommand(transport_, &param, handle, context, COSAPI_CMDSET_RAW, args);
}

COSRet DevAPI_USBDownloadTool::sendCommandEx(void *handle, void *context,
					     _COSAPI_CMDSET_TYPE type, ...)
{
	va_list list;
	va_start(list, type);
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	ProtocalParam_WBFKey param;
	return moduleRawCommand(transport_, &param, handle, context, type, args);
}
