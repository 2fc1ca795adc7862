/*
 * Gives the TF card a device API that reports no device information. initdevice only sets up the
 * transport's communication mutex from the path. sendCommand wraps caller-built command bytes
 * unchanged and returns the card's full reply through handOut.
 */
#include "COSAPI/DeviceAPI/TFCard/DevAPI_CCoreTF.h"

#include <cstdarg>

#include "COSAPI/CommandChannel/BaseAPIEx_CCore.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/ProtocalParam_CCore.h"
#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"
#include "COSAPI/DeviceAPI/RawExchangeArgs.h"

DevAPI_CCoreTF::DevAPI_CCoreTF(BaseAPIEx_CCore *transport)
	: transport_(transport), presence_(std::make_unique<unsigned char>(0))
{
}

DevAPI_CCoreTF::~DevAPI_CCoreTF() = default;

COSRet DevAPI_CCoreTF::getSupportedDevInfo(uint32_t *mask)
{
	// A mask of 0 tells callers that no device-information field is supported.
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = 0;
	return COS_OK;
}

COSRet DevAPI_CCoreTF::getDeviceInfo(void *, void *, uint32_t flags, _COSAPI_DevInfo *info)
{
	return infoRequestReady(transport_, presence_.get(), flags, info);
}

COSRet DevAPI_CCoreTF::initdevice(void *, void *, const unsigned char *path, size_t length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	return transport_->initCommunicateMutex(path, length);
}

COSRet DevAPI_CCoreTF::sendCommand(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	// The variadic arguments must come in the order readCommandArgs reads them: command, length,
	// output, output length.
	const cosapi::fpdev::CommandArgs a = cosapi::fpdev::readCommandArgs(args);
	va_end(args);
	return sendCommand(handle, context, a.data, a.length, a.output, a.outputLength);
}

COSRet DevAPI_CCoreTF::sendCommand(void *handle, void *context, const unsigned char *command,
				   size_t length, unsigned char *out, size_t *outLength)
{
	if (!transport_ || !command || !outLength)
		return COS_BASEAPI_INVALID;
	CmdSet_BinStream request;
	CmdSet_BinStream reply;
	COSRet ret = request.compose(command, length);
	if (ret == COS_OK)
		ret = reply.resetInData();
	if (ret != COS_OK)
		return ret;
	ProtocalParam_CCore param;
	// No crypt parameter is given here, unlike the APDU paths, which pass the adapter's current
	// one.
	ret = transport_->sendCommand(static_cast<DevHandle *>(handle),
				      static_cast<const _cosDeviceContext *>(context), nullptr,
				      nullptr, &param, &request, &reply);
	if (ret != COS_OK)
		return ret;
	return cosapi::rawdev::handOut(reply, out, outLength);
}
