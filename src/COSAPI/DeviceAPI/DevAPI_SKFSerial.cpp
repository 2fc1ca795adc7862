/*
 * Adapts the shared SKF key logic to the serial module transport. Unlike the defaults, both the
 * device-information request and the raw pass-through carry activeCrypt(), so they go through
 * whatever channel parameters the transport currently holds. Raw commands are framed as
 * CmdSet_UKeyBin, and offersClearCOS returns false, so clearCOS reports COS_NOT_SUPPORTED.
 */
#include "COSAPI/DeviceAPI/DevAPI_SKFSerial.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyBin.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialFPModule.h"

DevAPI_SKFSerial::DevAPI_SKFSerial(BaseAPIEx_SerialFPModule *transport) : transport_(transport)
{
}

DevAPI_SKFSerial::~DevAPI_SKFSerial() = default;

BaseAPIEx *DevAPI_SKFSerial::transport() const
{
	return transport_;
}

const CmdCryptParam *DevAPI_SKFSerial::activeCrypt() const
{
	return transport_ ? transport_->getActiveCryptParam() : nullptr;
}

COSRet DevAPI_SKFSerial::exchange(void *handle, void *context, const CmdCryptParam *crypt,
			       const CmdSet &request, CmdSet &reply)
{
	// A new framing record on each call, so nothing carries over between exchanges.
	ProtocalParam_SerialFPModule param;
	return transport_->sendCommand(static_cast<DevHandle *>(handle),
				       static_cast<const _cosDeviceContext *>(context), crypt,
				       nullptr, &param, &request, &reply);
}

bool DevAPI_SKFSerial::infoUsesChannel() const
{
	return true;
}

bool DevAPI_SKFSerial::offersClearCOS() const
{
	return false;
}

COSRet DevAPI_SKFSerial::exchangeRaw(void *handle, void *context, const unsigned char *command,
				size_t length, std::unique_ptr<CmdSet> &reply)
{
	CmdSet_UKeyBin request;
	COSRet ret = request.compose(command, length);
	if (ret != COS_OK)
		return ret;
	// The reply set is created here and handed back to the base's sendCommand, which reads its
	// response once the exchange returns.
	reply.reset(new CmdSet_UKeyBin());
	ret = reply->resetInData();
	if (ret != COS_OK)
		return ret;
	return exchange(handle, context, activeCrypt(), request, *reply);
}
