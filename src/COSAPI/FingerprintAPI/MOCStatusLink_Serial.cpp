/*
 * Each half runs one direction of a serial exchange on its own, under the adapter's active crypt
 * parameters, so a worker can read a reply while another thread writes an abort.
 */
#include "COSAPI/FingerprintAPI/MOCStatusLink_Serial.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialFPModule.h"

// The state-query flag is ignored; this adapter's write takes no pause after it.
COSRet MOCStatusLink_Serial::writeRequest(void *handle, const _cosDeviceContext *context,
					  const CmdSet_SModule &request, bool)
{
	ProtocalParam_SerialFPModule param;
	return transport_->sendOutput(static_cast<DevHandle *>(handle), context,
				      transport_->getActiveCryptParam(), nullptr, &param, &request);
}

COSRet MOCStatusLink_Serial::readReply(void *handle, const _cosDeviceContext *context,
				       CmdSet_SModule &reply)
{
	ProtocalParam_SerialFPModule param;
	return transport_->sendInput(static_cast<DevHandle *>(handle), context,
				     transport_->getActiveCryptParam(), nullptr, &param, &reply);
}
