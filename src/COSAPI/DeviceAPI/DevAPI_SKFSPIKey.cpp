/*
 * Adapts the shared SKF key logic to the SPI key transport, framing each exchange with a fresh
 * ProtocalParam_SPIKey. Its clearCOS skips the base's offersClearCOS check and goes straight to
 * the public clearUserCOS, which runs the base's guard-block clear. Callers can therefore clear
 * without the variadic entry point.
 */
#include "COSAPI/DeviceAPI/DevAPI_SKFSPIKey.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SPIKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_SPIKey.h"

DevAPI_SKFSPIKey::DevAPI_SKFSPIKey(BaseAPIEx_SPIKey *transport) : transport_(transport)
{
}

DevAPI_SKFSPIKey::~DevAPI_SKFSPIKey() = default;

BaseAPIEx *DevAPI_SKFSPIKey::transport() const
{
	return transport_;
}

const CmdCryptParam *DevAPI_SKFSPIKey::activeCrypt() const
{
	// Null while no transport is held, so the base then sends without channel parameters.
	return transport_ ? transport_->getActiveCryptParam() : nullptr;
}

COSRet DevAPI_SKFSPIKey::exchange(void *handle, void *context, const CmdCryptParam *crypt,
				  const CmdSet &request, CmdSet &reply)
{
	ProtocalParam_SPIKey param;
	return transport_->sendCommand(static_cast<DevHandle *>(handle),
				       static_cast<const _cosDeviceContext *>(context), crypt,
				       nullptr, &param, &request, &reply);
}

// The variadic arguments are ignored.
COSRet DevAPI_SKFSPIKey::clearCOS(void *handle, void *context, ...)
{
	return clearUserCOS(handle, context);
}

COSRet DevAPI_SKFSPIKey::clearUserCOS(void *handle, void *context)
{
	return clearUserCOSBody(handle, context);
}
