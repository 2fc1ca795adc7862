/*
 * Binds the shared SKF key logic to the HID key transport. transport() and activeCrypt() expose
 * the borrowed transport, and exchange() wraps each request in a fresh ProtocalParam_HIDSKFKey
 * before handing it to the transport.
 */
#include "COSAPI/DeviceAPI/DevAPI_SKFKey.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDSKFKey.h"

DevAPI_SKFKey::DevAPI_SKFKey(BaseAPIEx_HIDKey *transport) : transport_(transport)
{
}

DevAPI_SKFKey::~DevAPI_SKFKey() = default;

BaseAPIEx *DevAPI_SKFKey::transport() const
{
	return transport_;
}

const CmdCryptParam *DevAPI_SKFKey::activeCrypt() const
{
	// Null while no transport is held, so callers then pass no channel parameters.
	return transport_ ? transport_->getActiveCryptParam() : nullptr;
}

COSRet DevAPI_SKFKey::exchange(void *handle, void *context, const CmdCryptParam *crypt,
			       const CmdSet &request, CmdSet &reply)
{
	// A new framing record on each call, so nothing carries over between exchanges.
	ProtocalParam_HIDSKFKey param;
	return transport_->sendCommand(static_cast<DevHandle *>(handle),
				       static_cast<const _cosDeviceContext *>(context), crypt,
				       nullptr, &param, &request, &reply);
}
