/*
 * Each half runs one direction of a WBF exchange on its own; a state query's write asks the
 * adapter to pause kStatusWritePauseMs after it.
 */
#include "COSAPI/FingerprintAPI/MOCStatusLink_WBF.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"

COSRet MOCStatusLink_WBF::writeRequest(void *handle, const _cosDeviceContext *context,
				       const CmdSet_SModule &request, bool statusRequest)
{
	ProtocalParam_WBFKey param;
	// Only the workers' 0xF1 queries pass true; an abort's write goes out with no pause.
	if (statusRequest)
		param.delayAfterWrite = kStatusWritePauseMs;
	return transport_->sendOutput(static_cast<DevHandle *>(handle), context,
				      transport_->getActiveCryptParam(), nullptr, &param, &request);
}

// A fresh parameter block per read, so no pause set for a write carries over.
COSRet MOCStatusLink_WBF::readReply(void *handle, const _cosDeviceContext *context,
				    CmdSet_SModule &reply)
{
	ProtocalParam_WBFKey param;
	return transport_->sendInput(static_cast<DevHandle *>(handle), context,
				     transport_->getActiveCryptParam(), nullptr, &param, &reply);
}
