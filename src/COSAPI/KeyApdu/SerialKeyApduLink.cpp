/*
 * Adapts the three KeyApduLink exchanges to a BaseAPIEx_SerialFPModule transport. Unlike the SPI
 * link, each call passes the transport's getActiveCryptParam() as the channel parameter, whatever
 * the channel flag says. Each call also builds a fresh default ProtocalParam_SerialFPModule
 * record. A null transport yields COS_BASEAPI_INVALID before the parameter is read.
 */
#include "COSAPI/KeyApdu/SerialKeyApduLink.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/CommandChannel/CmdSetApdu.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialFPModule.h"

SerialKeyApduLink::SerialKeyApduLink(BaseAPIEx_SerialFPModule *transport)
	: transport_(transport)
{
}

SerialKeyApduLink::~SerialKeyApduLink() = default;

/* Every exchange of the serial keys runs on the transport's current
 * channel parameter. */
COSRet SerialKeyApduLink::send(void *handle, const _cosDeviceContext *context, bool,
			       const CmdSetApdu &request, CmdSetApdu &reply)
{
	// This check comes first because the getActiveCryptParam() call below dereferences transport_.
	if (!transport_)
		return COS_BASEAPI_INVALID;
	ProtocalParam_SerialFPModule param;
	// The parameter is read again on each call, so a change on the transport applies from the next
	// exchange.
	return transport_->sendCommand(static_cast<DevHandle *>(handle), context,
				       transport_->getActiveCryptParam(), nullptr, &param,
				       &request, &reply);
}

COSRet SerialKeyApduLink::sendOutput(void *handle, const _cosDeviceContext *context, bool,
				     const CmdSetApdu &request)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	ProtocalParam_SerialFPModule param;
	return transport_->sendOutput(static_cast<DevHandle *>(handle), context,
				      transport_->getActiveCryptParam(), nullptr, &param, &request);
}

COSRet SerialKeyApduLink::sendInput(void *handle, const _cosDeviceContext *context, bool,
				    CmdSetApdu &reply)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	ProtocalParam_SerialFPModule param;
	return transport_->sendInput(static_cast<DevHandle *>(handle), context,
				     transport_->getActiveCryptParam(), nullptr, &param, &reply);
}
