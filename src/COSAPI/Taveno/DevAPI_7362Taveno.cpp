/*
 * Device API for the Taveno device. initdevice sets up the transport's communication lock.
 * sendCommand reads its variadic arguments, builds a fresh framing record for the APDU command
 * word, sends the raw bytes as a binary stream and copies the reply back unchanged. No device
 * information is offered: the mask is empty and getDeviceInfo is NOT_SUPPORTED.
 */
#include "COSAPI/Taveno/DevAPI_7362Taveno.h"

#include <cstdarg>
#include <cstring>

#include "COSAPI/CommandChannel/BaseAPIEx_7362Taveno.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/ProtocalParam_7362Taveno.h"
#include "COSAPI/CommandChannel/TavenoWire.h"
#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"
#include "COSAPI/Taveno/TavenoFrameRecord.h"

DevAPI_7362Taveno::DevAPI_7362Taveno(BaseAPIEx_7362Taveno *transport) : transport_(transport)
{
}

DevAPI_7362Taveno::~DevAPI_7362Taveno() = default;

COSRet DevAPI_7362Taveno::getSupportedDevInfo(uint32_t *mask)
{
	// A null mask is ARGUMENTBAD.
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = 0;
	return COS_OK;
}

COSRet DevAPI_7362Taveno::getDeviceInfo(void *, void *, uint32_t, _COSAPI_DevInfo *)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI_7362Taveno::initdevice(void *, void *, const unsigned char *path, size_t length)
{
	// BASEAPI_INVALID when no transport was given.
	if (!transport_)
		return COS_BASEAPI_INVALID;
	return transport_->initCommunicateMutex(path, length);
}

COSRet DevAPI_7362Taveno::sendCommand(void *handle, void *context, ...)
{
	va_list list;
	// The variadic arguments are read once, up front, into args.
	va_start(list, context);
	const cosapi::fpdev::CommandArgs args = cosapi::fpdev::readCommandArgs(list);
	va_end(list);

	ProtocalParam_7362Taveno record;
	// The framing record is built before the transport check, so a failed random draw reports
	// CRYPTO_FAIL even when the transport is null.
	COSRet ret = cosapi::taveno::fillFrameRecord(record, cosapi::tavenowire::kCommandApdu);
	if (ret != COS_OK)
		return ret;
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (args.output && !args.outputLength)
		return COS_ARGUMENTBAD;
	CmdSet_BinStream request;
	CmdSet_BinStream reply;
	ret = request.compose(args.data, args.length);
	if (ret != COS_OK)
		return ret;
	ret = reply.resetInData();
	if (ret != COS_OK)
		return ret;
	ret = transport_->sendCommand(static_cast<DevHandle *>(handle),
				      static_cast<const _cosDeviceContext *>(context), nullptr,
				      nullptr, &record, &request, &reply);
	if (ret != COS_OK)
		return ret;
	const size_t length = reply.getResponseLength();
	// Size query: with no reply buffer only the reply length is reported, and only if a length
	// pointer was given.
	if (!args.output) {
		if (args.outputLength)
			*args.outputLength = length;
		return COS_OK;
	}
	// A buffer that is too short leaves both the buffer and *outputLength unchanged.
	if (*args.outputLength < length)
		return COS_BUFFER_TOO_SMALL;
	if (length)
		std::memcpy(args.output, reply.getResponseData(), length);
	*args.outputLength = length;
	return COS_OK;
}
