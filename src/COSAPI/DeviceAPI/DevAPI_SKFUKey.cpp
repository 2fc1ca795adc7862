/*
 * Adapts the shared SKF key logic to the WBF key transport: exchange() frames each request with a
 * fresh ProtocalParam_WBFKey and passes the caller's channel parameters through, while every other
 * behaviour is the base default.
 */
#include "COSAPI/DeviceAPI/DevAPI_SKFUKey.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"

DevAPI_SKFUKey::DevAPI_SKFUKey(BaseAPIEx_WBFKey *transport) : transport_(transport)
{
}

DevAPI_SKFUKey::~DevAPI_SKFUKey() = default;

BaseAPIEx *DevAPI_SKFUKey::transport() const
{
	return transport_;
}

const CmdCryptParam *DevAPI_SKFUKey::activeCrypt() const
{
	// Null while no transport is held, so the base then sends without channel parameters.
	return transport_ ? transport_->getActiveCryptParam() : nullptr;
}

COSRet DevAPI_SKFUKey::exchange(void *handle, void *context, const CmdCryptParam *crypt,
			       const CmdSet &request, CmdSet &reply)
{
	ProtocalParam_WBFKey param;
	return transport_->sendCommand(static_cast<DevHandle *>(handle),
				       static_cast<const _cosDeviceContext *>(context), crypt,
				       nullptr, &param, &request, &reply);
}
