/*
 * Sends raw byte commands over a simple serial transport and offers no device information. The
 * variadic entry points unpack their arguments and call the typed overloads, which check them and
 * hand one request/response pair to the file-local exchange helper. sendCommand reads whatever
 * fits the reply room, while sendCommandEx asks for exactly the caller's reply length. initdevice
 * only sets up the transport's communication mutex.
 */
#include "COSAPI/DeviceAPI/DevAPI_SerialSimple.h"

#include <cstdarg>

#include "COSAPI/CommandChannel/BaseAPIEx_SerialSimple.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"
#include "COSAPI/DeviceAPI/RawExchangeArgs.h"

namespace {

/* expected: the reply length to read exactly, or 0 for the whole room. */
COSRet exchange(BaseAPIEx_SerialSimple &transport, void *handle, void *context,
		const unsigned char *command, size_t length, unsigned char *reply,
		size_t *replyLength, size_t expected)
{
	CmdSet_BinStream request;
	CmdSet_BinStream response;
	// Each step runs only if the one before succeeded, and the first failure is returned before
	// any I/O.
	COSRet ret = request.compose(command, length);
	if (ret == COS_OK)
		ret = response.resetInData();
	// With expected 0 this is skipped, leaving the response's default read length in place.
	if (ret == COS_OK && expected)
		ret = response.setExpectedResponseLength(expected);
	if (ret != COS_OK)
		return ret;
	ret = transport.sendCommand(static_cast<DevHandle *>(handle),
				    static_cast<const _cosDeviceContext *>(context), nullptr,
				    nullptr, nullptr, &request, &response);
	if (ret != COS_OK)
		return ret;
	// Copying the response into reply and replyLength is left to rawdev::handOut.
	return cosapi::rawdev::handOut(response, reply, replyLength);
}

} /* namespace */

DevAPI_SerialSimple::DevAPI_SerialSimple(BaseAPIEx_SerialSimple *transport)
	: transport_(transport)
{
}

DevAPI_SerialSimple::~DevAPI_SerialSimple() = default;

COSRet DevAPI_SerialSimple::getSupportedDevInfo(uint32_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI_SerialSimple::getDeviceInfo(void *, void *, uint32_t, _COSAPI_DevInfo *)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI_SerialSimple::initdevice(void *, void *, const unsigned char *path, size_t length)
{
	// Without a transport nothing can be initialised; path and length go to the transport
	// unchanged.
	if (!transport_)
		return COS_BASEAPI_INVALID;
	return transport_->initCommunicateMutex(path, length);
}

COSRet DevAPI_SerialSimple::sendCommand(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	// readCommandArgs takes the variadic arguments in its fixed order and they go to the typed
	// overload below, so both entry points share one set of checks.
	const cosapi::fpdev::CommandArgs a = cosapi::fpdev::readCommandArgs(args);
	va_end(args);
	return sendCommand(handle, context, a.data, a.length, a.output, a.outputLength);
}

COSRet DevAPI_SerialSimple::sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type,
					  ...)
{
	va_list args;
	va_start(args, type);
	const cosapi::fpdev::CommandArgs a = cosapi::fpdev::readCommandArgs(args);
	va_end(args);
	return sendCommandEx(handle, context, type, a.data, a.length, a.output, a.outputLength);
}

COSRet DevAPI_SerialSimple::sendCommand(void *handle, void *context,
					const unsigned char *command, size_t length,
					unsigned char *reply, size_t *replyLength)
{
	// reply may be null here; only the command and the length pointer are required.
	if (!transport_ || !command || !replyLength)
		return COS_BASEAPI_INVALID;
	return exchange(*transport_, handle, context, command, length, reply, replyLength, 0);
}

COSRet DevAPI_SerialSimple::sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type,
					  const unsigned char *command, size_t length,
					  unsigned char *reply, size_t *replyLength)
{
	if (!transport_ || !command || !replyLength)
		return COS_BASEAPI_INVALID;
	if (type != cosapi::rawdev::kRawCmdSetType)
		return COS_NOT_SUPPORTED;
	/* The serial read takes exactly the caller's length; more than the
	 * reply room cannot be asked for. */
	if (*replyLength == 0 || *replyLength > CmdSet::kResponseCapacity)
		return COS_ARGUMENTBAD;
	return exchange(*transport_, handle, context, command, length, reply, replyLength,
			*replyLength);
}
