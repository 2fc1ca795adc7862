/*
 * Sends one image-module command through the vendor-class USB transport. It uses the transport's
 * active crypt parameters and a freshly built WBF protocol parameter block, and writes the reply
 * into reply.
 */
#include "COSAPI/FingerprintAPI/ImageModuleLink_WBF.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"

COSRet ImageModuleLink_WBF::exchange(void *handle, const _cosDeviceContext *context,
				     const CmdSet_SModule &request, CmdSet_SModule &reply)
{
	ProtocalParam_WBFKey param;
	return transport_->sendCommand(static_cast<DevHandle *>(handle), context,
				       transport_->getActiveCryptParam(), nullptr, &param, &request,
				       &reply);
}
