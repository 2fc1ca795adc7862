/*
 * Adapts the KeyApduLink exchanges to a BaseAPIEx_WBFKey transport, each with a fresh default
 * ProtocalParam_WBFKey record. Unlike the SPI and serial links, the channel flag matters here:
 * keyFor passes the transport's active channel parameter only when the flag is set. With
 * uartEncoder set, makeSet builds long APDU sets as CmdSet_UartUKeyEx.
 */
#include "COSAPI/KeyApdu/WBFKeyApduLink.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSetApdu.h"
#include "COSAPI/CommandChannel/CmdSet_UartUKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"

WBFKeyApduLink::WBFKeyApduLink(BaseAPIEx_WBFKey *transport, bool uartEncoder)
	: transport_(transport), uart_(uartEncoder)
{
}

WBFKeyApduLink::~WBFKeyApduLink() = default;

std::unique_ptr<CmdSetApdu> WBFKeyApduLink::makeSet(bool isShort) const
{
	// Short sets always come from the base class; only the long form changes encoder.
	if (uart_ && !isShort)
		return std::make_unique<CmdSet_UartUKeyEx>();
	return KeyApduLink::makeSet(isShort);
}

const CmdCryptParam *WBFKeyApduLink::keyFor(bool channel) const
{
	// Callers reach this only after their null-transport check, since transport_ is dereferenced
	// when the flag is set.
	return channel ? transport_->getActiveCryptParam() : nullptr;
}

COSRet WBFKeyApduLink::send(void *handle, const _cosDeviceContext *context, bool channel,
			    const CmdSetApdu &request, CmdSetApdu &reply)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	ProtocalParam_WBFKey param;
	return transport_->sendCommand(static_cast<DevHandle *>(handle), context, keyFor(channel),
				       nullptr, &param, &request, &reply);
}

COSRet WBFKeyApduLink::sendOutput(void *handle, const _cosDeviceContext *context, bool channel,
				  const CmdSetApdu &request)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	ProtocalParam_WBFKey param;
	return transport_->sendOutput(static_cast<DevHandle *>(handle), context, keyFor(channel),
				      nullptr, &param, &request);
}

COSRet WBFKeyApduLink::sendInput(void *handle, const _cosDeviceContext *context, bool channel,
				 CmdSetApdu &reply)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	ProtocalParam_WBFKey param;
	return transport_->sendInput(static_cast<DevHandle *>(handle), context, keyFor(channel),
				     nullptr, &param, &reply);
}
