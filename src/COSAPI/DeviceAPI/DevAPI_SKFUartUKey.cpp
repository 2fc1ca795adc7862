/*
 * Runs the shared SKF key logic over the WBF key transport like the plain USB variant, with two
 * differences. It builds the device-information and clear-COS APDUs as CmdSet_UartUKeyEx through
 * newInfoSet. It also turns clear-COS off, so clearCOS returns COS_NOT_SUPPORTED.
 */
#include "COSAPI/DeviceAPI/DevAPI_SKFUartUKey.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSet_UartUKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"

DevAPI_SKFUartUKey::DevAPI_SKFUartUKey(BaseAPIEx_WBFKey *transport) : transport_(transport)
{
}

DevAPI_SKFUartUKey::~DevAPI_SKFUartUKey() = default;

BaseAPIEx *DevAPI_SKFUartUKey::transport() const
{
	return transport_;
}

const CmdCryptParam *DevAPI_SKFUartUKey::activeCrypt() const
{
	return transport_ ? transport_->getActiveCryptParam() : nullptr;
}

COSRet DevAPI_SKFUartUKey::exchange(void *handle, void *context, const CmdCryptParam *crypt,
			       const CmdSet &request, CmdSet &reply)
{
	ProtocalParam_WBFKey param;
	return transport_->sendCommand(static_cast<DevHandle *>(handle),
				       static_cast<const _cosDeviceContext *>(context), crypt,
				       nullptr, &param, &request, &reply);
}

std::unique_ptr<CmdSetApdu> DevAPI_SKFUartUKey::newInfoSet() const
{
	// Called separately for the request and the reply, returning a new object each time.
	return std::unique_ptr<CmdSetApdu>(new CmdSet_UartUKeyEx());
}

bool DevAPI_SKFUartUKey::offersClearCOS() const
{
	return false;
}
