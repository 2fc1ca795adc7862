/*
 * Implements the device API of common CCID readers: initdevice only takes the transport's
 * communication lock for the path, and both sendCommand forms end in the shared ccidreader
 * pass-through, so replies come back uninterpreted with their status word. No device information
 * is offered.
 */
#include "COSAPI/DeviceAPI/DevAPI_CCIDCommon.h"

#include <cstdarg>

#include "COSAPI/CommandChannel/BaseAPIEx_CCIDKey.h"
#include "COSAPI/DeviceAPI/CCIDPassThrough.h"
#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"

DevAPI_CCIDCommon::DevAPI_CCIDCommon(BaseAPIEx_CCIDKey *transport) : transport_(transport)
{
}

DevAPI_CCIDCommon::~DevAPI_CCIDCommon() = default;

COSRet DevAPI_CCIDCommon::getSupportedDevInfo(uint32_t *mask)
{
	// An empty mask says no device-information field can be asked for, which matches getDeviceInfo
	// always answering NOT_SUPPORTED.
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = 0;
	return COS_OK;
}

COSRet DevAPI_CCIDCommon::getDeviceInfo(void *, void *, uint32_t, _COSAPI_DevInfo *)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI_CCIDCommon::initdevice(void *, void *, const unsigned char *path, size_t length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	return transport_->initCommunicateMutex(path, length);
}

COSRet DevAPI_CCIDCommon::sendCommand(void *handle, void *context, ...)
{
	// The variadic form only unpacks the four arguments and forwards them; all null checks happen
	// in passThrough.
	va_list args;
	va_start(args, context);
	const cosapi::fpdev::CommandArgs a = cosapi::fpdev::readCommandArgs(args);
	va_end(args);
	return sendCommand(handle, context, a.data, a.length, a.output, a.outputLength);
}

COSRet DevAPI_CCIDCommon::sendCommand(void *handle, void *context, const unsigned char *command,
				      size_t length, unsigned char *out, size_t *outLength)
{
	return cosapi::ccidreader::passThrough(transport_, handle, context, command, length, out,
					       outLength);
}
