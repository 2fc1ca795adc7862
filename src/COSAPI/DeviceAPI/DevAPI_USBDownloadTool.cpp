#include "COSAPI/DeviceAPI/DevAPI_USBDownloadTool.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "COSAPI/DeviceAPI/Loader/LoaderArgs.h"
#include "COSAPI/DeviceAPI/Loader/LoaderRawExchange.h"

using cosapi::loader::RawCommandArgs;
using cosapi::loader::rawExchangeOn;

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
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	ProtocalParam_WBFKey param;
	CmdSet_BinStream request;
	CmdSet_BinStream reply;
	return rawExchangeOn(transport_, &param, handle, context, request, reply, args);
}

COSRet DevAPI_USBDownloadTool::sendCommandEx(void *handle, void *context,
					     _COSAPI_CMDSET_TYPE type, ...)
{
	va_list list;
	va_start(list, type);
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	ProtocalParam_WBFKey param;
	if (type == COSAPI_CMDSET_BINARY) {
		CmdSet_SModuleBin request;
		CmdSet_SModuleBin reply;
		return rawExchangeOn(transport_, &param, handle, context, request, reply, args);
	}
	if (type == COSAPI_CMDSET_RAW) {
		CmdSet_BinStream request;
		CmdSet_BinStream reply;
		return rawExchangeOn(transport_, &param, handle, context, request, reply, args);
	}
	return COS_NOT_SUPPORTED;
}
