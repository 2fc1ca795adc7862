/*
 * Adapts the three KeyApduLink exchanges (request with reply, send only, receive only) to a
 * BaseAPIEx_SPIKey transport. Each call builds a fresh default ProtocalParam_SPIKey and ignores
 * the channel flag. A null transport makes every call return COS_BASEAPI_INVALID before anything
 * is sent.
 */
#include "COSAPI/KeyApdu/SPIKeyApduLink.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SPIKey.h"
#include "COSAPI/CommandChannel/CmdSetApdu.h"
#include "COSAPI/CommandChannel/ProtocalParam_SPIKey.h"

SPIKeyApduLink::SPIKeyApduLink(BaseAPIEx_SPIKey *transport) : transport_(transport)
{
}

SPIKeyApduLink::~SPIKeyApduLink() = default;

/* The SPI framing does not encipher: no channel parameter is passed. */
COSRet SPIKeyApduLink::send(void *handle, const _cosDeviceContext *context, bool,
			    const CmdSetApdu &request, CmdSetApdu &reply)
{
	// The transport is borrowed and may be null. hasTransport reports this same test.
	if (!transport_)
		return COS_BASEAPI_INVALID;
	// A default record is built for each call, so no framing state carries over between exchanges.
	ProtocalParam_SPIKey param;
	return transport_->sendCommand(static_cast<DevHandle *>(handle), context, nullptr, nullptr,
				       &param, &request, &reply);
}

COSRet SPIKeyApduLink::sendOutput(void *handle, const _cosDeviceContext *context, bool,
				  const CmdSetApdu &request)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	ProtocalParam_SPIKey param;
	return transport_->sendOutput(static_cast<DevHandle *>(handle), context, nullptr, nullptr,
				      &param, &request);
}

COSRet SPIKeyApduLink::sendInput(void *handle, const _cosDeviceContext *context, bool,
				 CmdSetApdu &reply)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	ProtocalParam_SPIKey param;
	return transport_->sendInput(static_cast<DevHandle *>(handle), context, nullptr, nullptr,
				     &param, &reply);
}
