/*
 * Adapts the SKF APDU layer to the SPI key transport by passing each request and reply set to the
 * transport's sendCommand with a default SPI framing record and no encryption parameters.
 */
#include "COSAPI/SKF/SKFAPI_SKFSPIKey.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SPIKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_SPIKey.h"

SKFAPI_SKFSPIKey::SKFAPI_SKFSPIKey(BaseAPIEx_SPIKey *transport) : transport_(transport)
{
}

SKFAPI_SKFSPIKey::~SKFAPI_SKFSPIKey() = default;

bool SKFAPI_SKFSPIKey::hasTransport() const
{
	return transport_ != nullptr;
}

COSRet SKFAPI_SKFSPIKey::exchange(void *handle, void *context, const CmdSet &request,
				CmdSet &reply)
{
	ProtocalParam_SPIKey param;
	// No null check is made here; hasTransport is the test for a missing transport.
	return transport_->sendCommand(static_cast<DevHandle *>(handle),
				       static_cast<const _cosDeviceContext *>(context), nullptr,
				       nullptr, &param, &request, &reply);
}
