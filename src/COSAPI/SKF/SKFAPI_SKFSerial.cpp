/*
 * Adapts the SKF APDU layer to the serial module transport by passing each request and reply set
 * to sendCommand with a default framing record and the transport's active encryption parameters.
 */
#include "COSAPI/SKF/SKFAPI_SKFSerial.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialFPModule.h"

SKFAPI_SKFSerial::SKFAPI_SKFSerial(BaseAPIEx_SerialFPModule *transport) : transport_(transport)
{
}

SKFAPI_SKFSerial::~SKFAPI_SKFSerial() = default;

bool SKFAPI_SKFSerial::hasTransport() const
{
	return transport_ != nullptr;
}

COSRet SKFAPI_SKFSerial::exchange(void *handle, void *context, const CmdSet &request,
				CmdSet &reply)
{
	ProtocalParam_SerialFPModule param;
	// The encryption parameters are fetched again on every exchange, so a change in the
	// transport's active setting applies from the next command on.
	return transport_->sendCommand(static_cast<DevHandle *>(handle),
				       static_cast<const _cosDeviceContext *>(context), transport_->getActiveCryptParam(),
				       nullptr, &param, &request, &reply);
}
