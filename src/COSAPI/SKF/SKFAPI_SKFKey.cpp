/*
 * Adapts the SKF APDU layer to the HID key transport by passing each request and reply set to the
 * transport's sendCommand with a default HID framing record and no encryption parameters.
 */
#include "COSAPI/SKF/SKFAPI_SKFKey.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDSKFKey.h"

SKFAPI_SKFKey::SKFAPI_SKFKey(BaseAPIEx_HIDKey *transport) : transport_(transport)
{
}

SKFAPI_SKFKey::~SKFAPI_SKFKey() = default;

bool SKFAPI_SKFKey::hasTransport() const
{
	return transport_ != nullptr;
}

COSRet SKFAPI_SKFKey::exchange(void *handle, void *context, const CmdSet &request,
			       CmdSet &reply)
{
	ProtocalParam_HIDSKFKey param;
	// exchange does not test transport_ for null; hasTransport is the test for that, and a null
	// transport would be dereferenced here.
	return transport_->sendCommand(static_cast<DevHandle *>(handle),
				       static_cast<const _cosDeviceContext *>(context), nullptr,
				       nullptr, &param, &request, &reply);
}
