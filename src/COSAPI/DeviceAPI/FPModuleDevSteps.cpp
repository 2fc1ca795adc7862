#include "COSAPI/DeviceAPI/FPModuleDevSteps.h"

#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/RecvParser_SModule.h"
#include "COSAPI/DeviceAPI/FPModuleLink.h"

COSRet FPModuleDevSteps::checkObjects(const FPModuleLink *link, const RecvParser_SModule *parser)
{
	if (!link || !link->present())
		return COS_BASEAPI_INVALID;
	if (!parser)
		return COS_RECVPARSER_INVALID;
	return COS_OK;
}

COSRet FPModuleDevSteps::run(void *handle, const _cosDeviceContext *context, unsigned char command,
			     const unsigned char *data, size_t length, Channel channel,
			     CmdSet_SModule &reply, bool readyReply)
{
	CmdSet_SModule request;
	COSRet ret = request.compose(command, data, length);
	if (ret != COS_OK)
		return ret;
	if (readyReply)
		reply.resetInData();
	const CmdCryptParam *key = channel == Channel::Active ? link_.activeCryptParam() : nullptr;
	ret = link_.exchange(handle, context, key, request, reply);
	if (ret != COS_OK)
		return ret;
	return RecvParser_SModule::receiveData2COSRet(reply.getStatus());
}
