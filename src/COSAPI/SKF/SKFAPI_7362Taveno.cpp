/*
 * Carries SKF APDUs to the Taveno device through BaseAPIEx_7362Taveno. Each framing record is
 * filled by fillFrameRecord for the command-APDU kind. exchange fills a fresh record for each
 * APDU, while openCall fills one into a Call that exchangeInCall reuses for every APDU of that
 * call.
 */
#include "COSAPI/SKF/SKFAPI_7362Taveno.h"

#include "COSAPI/CommandChannel/BaseAPIEx_7362Taveno.h"
#include "COSAPI/CommandChannel/ProtocalParam_7362Taveno.h"
#include "COSAPI/CommandChannel/TavenoWire.h"
#include "COSAPI/Taveno/TavenoFrameRecord.h"

class SKFAPI_7362Taveno::Call : public CallFraming
{
public:
	// Filled once in openCall, then only read by each exchange of the call.
	ProtocalParam_7362Taveno record;
};

SKFAPI_7362Taveno::SKFAPI_7362Taveno(BaseAPIEx_7362Taveno *transport) : transport_(transport)
{
}

SKFAPI_7362Taveno::~SKFAPI_7362Taveno() = default;

bool SKFAPI_7362Taveno::hasTransport() const
{
	return transport_ != nullptr;
}

COSRet SKFAPI_7362Taveno::exchange(void *handle, void *context, const CmdSet &request,
				   CmdSet &reply)
{
	ProtocalParam_7362Taveno record;
	const COSRet ret =
		cosapi::taveno::fillFrameRecord(record, cosapi::tavenowire::kCommandApdu);
	if (ret != COS_OK)
		return ret;
	return send(handle, context, record, request, reply);
}

COSRet SKFAPI_7362Taveno::openCall(std::unique_ptr<CallFraming> &call)
{
	auto opened = std::make_unique<Call>();
	const COSRet ret =
		cosapi::taveno::fillFrameRecord(opened->record, cosapi::tavenowire::kCommandApdu);
	if (ret != COS_OK)
		return ret;
	call = std::move(opened);
	return COS_OK;
}

COSRet SKFAPI_7362Taveno::exchangeInCall(void *handle, void *context, const CallFraming &call,
					 const CmdSet &request, CmdSet &reply)
{
	// Only a Call made by this class's openCall is accepted; any other framing object gives
	// COS_ARGUMENTBAD.
	const auto *opened = dynamic_cast<const Call *>(&call);
	if (!opened)
		return COS_ARGUMENTBAD;
	return send(handle, context, opened->record, request, reply);
}

COSRet SKFAPI_7362Taveno::send(void *handle, void *context,
			       const ProtocalParam_7362Taveno &record, const CmdSet &request,
			       CmdSet &reply)
{
	// Both channel parameters are null. transport_ is not tested here because run and sendCommand
	// call ready() first, which checks hasTransport.
	return transport_->sendCommand(static_cast<DevHandle *>(handle),
				       static_cast<const _cosDeviceContext *>(context), nullptr,
				       nullptr, &record, &request, &reply);
}
