/*
 * Implements the command-less Halbo module base. It reports no device information and passes a
 * caller's ready frame through the Halbo adapter inside a CmdSet_SModuleBin, returning the reply
 * bytes with no status mapping. The variadic sendCommand reads four arguments and forwards them to
 * the typed form.
 */
#include "COSAPI/DeviceAPI/DevAPI_HalboModulePure.h"
#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"

#include <cstdarg>

#include "COSAPI/CommandChannel/BaseAPIEx_HalboModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/CommandChannel/ProtocalParam_HalboModule.h"
#include "COSAPI/DeviceAPI/FPModuleDevReply.h"

DevAPI_HalboModulePure::DevAPI_HalboModulePure(BaseAPIEx_HalboModule *transport)
	: transport_(transport)
{
}

/* The adapter may already be gone: nothing here may touch it. */
DevAPI_HalboModulePure::~DevAPI_HalboModulePure() = default;

COSRet DevAPI_HalboModulePure::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = 0;
	return COS_OK;
}

COSRet DevAPI_HalboModulePure::getDeviceInfo(void *, void *, uint32_t, _COSAPI_DevInfo *)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI_HalboModulePure::sendCommand(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	const cosapi::fpdev::CommandArgs a = cosapi::fpdev::readCommandArgs(args);
	va_end(args);
	return sendCommand(handle, context, a.data, a.length, a.output, a.outputLength);
}

COSRet DevAPI_HalboModulePure::sendCommand(void *handle, void *context,
					   const unsigned char *data, size_t length,
					   unsigned char *output, size_t *outputLength)
{
	// A null adapter, request or length pointer returns COS_BASEAPI_INVALID; a null output is let
	// through so the caller can ask for the length.
	if (!transport_ || !data || !outputLength)
		return COS_BASEAPI_INVALID;
	CmdSet_SModuleBin request;
	COSRet ret = request.compose(data, length);
	if (ret != COS_OK)
		return ret;
	CmdSet_SModuleBin reply;
	reply.resetInData();
	ProtocalParam_HalboModule param;
	// Both crypt arguments are null, so the frame goes out on the plain channel whatever the
	// connection's channel state is.
	ret = transport_->sendCommand(static_cast<DevHandle *>(handle),
				      static_cast<const _cosDeviceContext *>(context), nullptr,
				      nullptr, &param, &request, &reply);
	if (ret != COS_OK)
		return ret;
	// copyOut writes the reply bytes to output, or reports only their length when output is null.
	return FPModuleDevReply::copyOut(reply.getResponseData(), reply.getResponseLength(), output,
					 outputLength);
}
