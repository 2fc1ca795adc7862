/*
 * Adapts the SKF APDU layer to the vendor-class USB transport by passing each request and reply
 * set to sendCommand with a default WBF framing record and no encryption parameters.
 */
#include "COSAPI/SKF/SKFAPI_SKFUKey.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"

SKFAPI_SKFUKey::SKFAPI_SKFUKey(BaseAPIEx_WBFKey *transport) : transport_(transport)
{
}

SKFAPI_SKFUKey::~SKFAPI_SKFUKey() = default;

bool SKFAPI_SKFUKey::hasTransport() const
{
	return transport_ != nullptr;
}

COSRet SKFAPI_SKFUKey::exchange(void *handle, void *context, const CmdSet &request,
				CmdSet &reply)
{
	ProtocalParam_WBFKey param;
	// transport_ is used without a null check; hasTransport is the test for that.
	return transport_->sendCommand(static_cast<DevHandle *>(handle),
				       static_cast<const _cosDeviceContext *>(context), nullptr,
				       nullptr, &param, &request, &reply);
}
