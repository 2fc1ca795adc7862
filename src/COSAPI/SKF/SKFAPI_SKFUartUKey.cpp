/*
 * Adapts the SKF APDU layer to the vendor-class USB transport for UART keys. It changes both the
 * APDU set the layer builds and the framing record: requests are built as CmdSet_UartUKeyEx, then
 * sent with a default WBF framing record and no encryption parameters.
 */
#include "COSAPI/SKF/SKFAPI_SKFUartUKey.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSet_UartUKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"

SKFAPI_SKFUartUKey::SKFAPI_SKFUartUKey(BaseAPIEx_WBFKey *transport) : transport_(transport)
{
}

SKFAPI_SKFUartUKey::~SKFAPI_SKFUartUKey() = default;

bool SKFAPI_SKFUartUKey::hasTransport() const
{
	return transport_ != nullptr;
}

std::unique_ptr<CmdSetApdu> SKFAPI_SKFUartUKey::newApduSet() const
{
	// Replaces the APDU set type the base layer composes with, so every request and reply of this
	// class takes the UART cascade form.
	return std::make_unique<CmdSet_UartUKeyEx>();
}

COSRet SKFAPI_SKFUartUKey::exchange(void *handle, void *context, const CmdSet &request,
				    CmdSet &reply)
{
	ProtocalParam_WBFKey param;
	return transport_->sendCommand(static_cast<DevHandle *>(handle),
				       static_cast<const _cosDeviceContext *>(context), nullptr,
				       nullptr, &param, &request, &reply);
}
