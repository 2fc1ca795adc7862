/*
 * Passes raw byte commands between callers and a WBF transport that has no command set of its own.
 * Both variadic entry points unpack their arguments and call the typed sendCommand. That method
 * wraps the bytes in a CmdSet_PureBinStream, sends them with a null key and a fresh
 * ProtocalParam_WBFKey, and returns what cosapi::rawdev::handOut makes of the response.
 */
#include "COSAPI/DeviceAPI/DevAPI_Yelvan.h"

#include <cstdarg>

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSet_PureBinStream.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"
#include "COSAPI/DeviceAPI/RawExchangeArgs.h"

DevAPI_Yelvan::DevAPI_Yelvan(BaseAPIEx_WBFKey *transport) : transport_(transport)
{
}

DevAPI_Yelvan::~DevAPI_Yelvan() = default;

COSRet DevAPI_Yelvan::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = 0;
	// A zero mask advertises no info fields, which matches getDeviceInfo's COS_NOT_SUPPORTED.
	return COS_OK;
}

COSRet DevAPI_Yelvan::getDeviceInfo(void *, void *, uint32_t, _COSAPI_DevInfo *)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI_Yelvan::initdevice(void *, void *, const unsigned char *path, size_t length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	// handle and context are ignored, and preparing the transport's communication mutex for path
	// is the whole device start.
	return transport_->initCommunicateMutex(path, length);
}

COSRet DevAPI_Yelvan::sendCommand(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	const cosapi::fpdev::CommandArgs a = cosapi::fpdev::readCommandArgs(args);
	va_end(args);
	return sendCommand(handle, context, a.data, a.length, a.output, a.outputLength);
}

COSRet DevAPI_Yelvan::sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...)
{
	va_list args;
	va_start(args, type);
	const cosapi::fpdev::CommandArgs a = cosapi::fpdev::readCommandArgs(args);
	va_end(args);
	return sendCommandEx(handle, context, type, a.data, a.length, a.output, a.outputLength);
}

COSRet DevAPI_Yelvan::sendCommand(void *handle, void *context, const unsigned char *command,
				  size_t length, unsigned char *reply, size_t *replyLength)
{
	// Missing arguments return COS_BASEAPI_INVALID here, not COS_ARGUMENTBAD, and reply itself may
	// be null.
	if (!transport_ || !command || !replyLength)
		return COS_BASEAPI_INVALID;
	CmdSet_PureBinStream request;
	CmdSet_PureBinStream response;
	// response is reset only when compose succeeds, and either failure returns before anything
	// reaches the device.
	COSRet ret = request.compose(command, length);
	if (ret == COS_OK)
		ret = response.resetInData();
	if (ret != COS_OK)
		return ret;
	ProtocalParam_WBFKey param;
	ret = transport_->sendCommand(static_cast<DevHandle *>(handle),
				      static_cast<const _cosDeviceContext *>(context), nullptr,
				      nullptr, &param, &request, &response);
	if (ret != COS_OK)
		return ret;
	return cosapi::rawdev::handOut(response, reply, replyLength);
}

COSRet DevAPI_Yelvan::sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type,
				    const unsigned char *command, size_t length,
				    unsigned char *reply, size_t *replyLength)
{
	if (!transport_ || !command || !replyLength)
		return COS_BASEAPI_INVALID;
	// The argument checks come first, so a null command with a wrong type reports
	// COS_BASEAPI_INVALID.
	if (type != cosapi::rawdev::kRawCmdSetType)
		return COS_NOT_SUPPORTED;
	return sendCommand(handle, context, command, length, reply, replyLength);
}
