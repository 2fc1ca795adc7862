/*
 * Sends one image-module command through the serial fingerprint-module transport. Each exchange
 * uses the transport's active crypt parameters and a freshly built serial protocol parameter
 * block, and the reply is written into reply.
 */
#include "COSAPI/FingerprintAPI/ImageModuleLink_Serial.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialFPModule.h"

COSRet ImageModuleLink_Serial::exchange(void *handle, const _cosDeviceContext *context,
					const CmdSet_SModule &request, CmdSet_SModule &reply)
{
	ProtocalParam_SerialFPModule param;
	const CmdSet &plainRequest = request;
	CmdSet &plainReply = reply;
	return transport_->sendCommand(static_cast<DevHandle *>(handle), context,
				       transport_->getActiveCryptParam(), nullptr, &param, &plainRequest,
				       &plainReply);
}
