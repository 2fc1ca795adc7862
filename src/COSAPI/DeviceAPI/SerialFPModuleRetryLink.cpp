/*
 * Forwards one request and reply through the serial fingerprint adapter's sendCommand overload
 * that takes a parser, passing the link's parser and a protocol parameter built fresh for each
 * call. Without an adapter it returns COS_BASEAPI_INVALID and nothing is sent.
 */
#include "COSAPI/DeviceAPI/SerialFPModuleRetryLink.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialFPModule.h"

SerialFPModuleRetryLink::SerialFPModuleRetryLink(BaseAPIEx_SerialFPModule *adapter,
						 RecvParser_SModule *parser)
	: SerialModuleLink(adapter), parser_(parser)
{
}

SerialFPModuleRetryLink::~SerialFPModuleRetryLink() = default;

COSRet SerialFPModuleRetryLink::exchange(void *handle, const _cosDeviceContext *context,
					 const CmdCryptParam *key, const CmdSet_SModule &request,
					 CmdSet_SModule &reply)
{
	if (!adapter())
		return COS_BASEAPI_INVALID;
	ProtocalParam_SerialFPModule param;
	return adapter()->sendCommand(static_cast<DevHandle *>(handle), context, key, nullptr,
				      &param, &request, &reply, parser_);
}
