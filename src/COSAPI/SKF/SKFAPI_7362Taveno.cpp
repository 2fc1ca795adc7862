#include "COSAPI/SKF/SKFAPI_7362Taveno.h"

#include "COSAPI/CommandChannel/BaseAPIEx_7362Taveno.h"
#include "COSAPI/CommandChannel/ProtocalParam_7362Taveno.h"
#include "COSAPI/CommandChannel/TavenoWire.h"
#include "COSAPI/Taveno/TavenoFrameRecord.h"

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
	return transport_->sendCommand(static_cast<DevHandle *>(handle),
				       static_cast<const _cosDeviceContext *>(context), nullptr,
				       nullptr, &record, &request, &reply);
}
