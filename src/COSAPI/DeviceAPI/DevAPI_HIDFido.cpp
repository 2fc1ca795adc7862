/*
 * Passes frame-shaped FIDO traffic through a HID key transport. Both send entry points check their
 * arguments and reach exchange, which splits the caller's frame into channel id, command byte and
 * payload, puts the first two into the HID report parameters, sends the payload as a binary stream
 * and rebuilds a frame of the same shape from the reply.
 */
#include "COSAPI/DeviceAPI/DevAPI_HIDFido.h"

#include <algorithm>
#include <cstdarg>
#include <vector>

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDKey.h"
#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"
#include "COSAPI/DeviceAPI/HIDFidoWire.h"
#include "COSAPI/DeviceAPI/RawExchangeArgs.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

using namespace cosapi::fido;

DevAPI_HIDFido::DevAPI_HIDFido(BaseAPIEx_HIDKey *transport) : transport_(transport)
{
}

DevAPI_HIDFido::~DevAPI_HIDFido() = default;

COSRet DevAPI_HIDFido::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = 0;
	return COS_OK;
}

COSRet DevAPI_HIDFido::getDeviceInfo(void *, void *, uint32_t, _COSAPI_DevInfo *)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI_HIDFido::initdevice(void *, void *, const unsigned char *path, size_t length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	return transport_->initCommunicateMutex(path, length);
}

COSRet DevAPI_HIDFido::sendCommand(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	const cosapi::fpdev::CommandArgs a = cosapi::fpdev::readCommandArgs(args);
	va_end(args);
	if (!transport_ || !a.data || !a.outputLength)
		return COS_BASEAPI_INVALID;
	return exchange(handle, context, a.data, a.length, a.output, a.outputLength);
}

COSRet DevAPI_HIDFido::sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...)
{
	va_list args;
	va_start(args, type);
	const cosapi::fpdev::CommandArgs a = cosapi::fpdev::readCommandArgs(args);
	va_end(args);
	if (!transport_ || !a.data || !a.outputLength)
		return COS_BASEAPI_INVALID;
	// The argument checks run before the type check, so bad arguments give BASEAPI_INVALID
	// whatever the type.
	if (type != cosapi::rawdev::kRawCmdSetType)
		return COS_NOT_SUPPORTED;
	return exchange(handle, context, a.data, a.length, a.output, a.outputLength);
}

COSRet DevAPI_HIDFido::exchange(void *handle, void *context, const unsigned char *frame,
				size_t length, unsigned char *out, size_t *outLength)
{
	cosapi::ByteReader r(frame, length);
	const unsigned char *channel = nullptr;
	uint8_t command = 0;
	// The two bytes after the command are skipped unread: the payload is everything that follows,
	// whatever length those bytes state.
	if (!r.view(kChannelIdLength, channel) || !r.u8(command) || !r.skip(2))
		return COS_ARGUMENTBAD;
	const size_t payloadLength = r.remaining();
	if (payloadLength > kMaxPayloadLength)
		return COS_DATA_LEN_ERROR;
	const unsigned char *payload = nullptr;
	if (!r.view(payloadLength, payload))
		return COS_ARGUMENTBAD;

	ProtocalParam_HIDKey param;
	param.sendHeader.assign(channel, channel + kChannelIdLength);
	// The receive header copies the send header, so replies are taken under the same channel id.
	param.recvHeader = param.sendHeader;
	param.hasCommandByte = 1;
	param.commandByte = command;
	param.commandBytePosition = kCommandBytePosition;

	CmdSet_BinStream request;
	CmdSet_BinStream reply;
	COSRet ret = request.compose(payload, payloadLength);
	if (ret == COS_OK)
		ret = reply.resetInData();
	if (ret != COS_OK)
		return ret;
	ret = transport_->sendCommand(static_cast<DevHandle *>(handle),
				      static_cast<const _cosDeviceContext *>(context), nullptr,
				      nullptr, &param, &request, &reply);
	if (ret != COS_OK)
		return ret;

	const size_t n = reply.getResponseLength();
	// The reply length goes into the rebuilt frame's 16-bit length field, and it is held to the
	// same bound as the request payload.
	if (n > kMaxPayloadLength)
		return COS_RECEIVE_DATA_INVALID;
	// The rebuilt frame is channel id, command, big-endian reply length and reply data; an empty
	// reply yields a header-only frame.
	std::vector<unsigned char> answer(kFrameHeaderLength + n);
	cosapi::ByteWriter w(answer.data(), answer.size());
	if (!w.bytes(channel, kChannelIdLength) || !w.u8(command) ||
	    !w.be16(static_cast<uint16_t>(n)) || (n && !w.bytes(reply.getResponseData(), n)))
		return COS_RECEIVE_DATA_INVALID;
	// A null out is a size query: only *outLength is set.
	if (!out) {
		*outLength = answer.size();
		return COS_OK;
	}
	if (*outLength < answer.size())
		return COS_BUFFER_TOO_SMALL;
	std::copy(answer.begin(), answer.end(), out);
	*outLength = answer.size();
	return COS_OK;
}
