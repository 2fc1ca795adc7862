/*
 * Sends caller-built bytes to a CCID device unchanged and copies the whole reply back through
 * handOut, which applies the null-out size query and the BUFFER_TOO_SMALL rule.
 */
#include "COSAPI/DeviceAPI/CCIDPassThrough.h"

#include "COSAPI/CommandChannel/BaseAPIEx_CCIDKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/ProtocalParam_CCIDKey.h"
#include "COSAPI/DeviceAPI/RawExchangeArgs.h"

namespace cosapi {
namespace ccidreader {

COSRet passThrough(BaseAPIEx_CCIDKey *transport, void *handle, void *context,
		   const unsigned char *command, size_t length, unsigned char *out,
		   size_t *outLength)
{
	if (!transport || !command || !outLength)
		return COS_BASEAPI_INVALID;
	CmdSet_BinStream request;
	CmdSet_BinStream reply;
	COSRet ret = request.compose(command, length);
	// The reply is reset only after the request composed, so one failure check covers both steps.
	if (ret == COS_OK)
		ret = reply.resetInData();
	if (ret != COS_OK)
		return ret;
	ProtocalParam_CCIDKey param;
	ret = transport->sendCommand(static_cast<DevHandle *>(handle),
				     static_cast<const _cosDeviceContext *>(context), nullptr,
				     nullptr, &param, &request, &reply);
	if (ret != COS_OK)
		return ret;
	return cosapi::rawdev::handOut(reply, out, outLength);
}

} /* namespace ccidreader */
} /* namespace cosapi */
