#include "COSAPI/DeviceAPI/CCIDPassThrough.h"

#include <algorithm>

#include "COSAPI/CommandChannel/BaseAPIEx_CCIDKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/ProtocalParam_CCIDKey.h"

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
	const size_t n = reply.getResponseLength();
	if (!out) {
		*outLength = n;
		return COS_OK;
	}
	if (*outLength < n)
		return COS_BUFFER_TOO_SMALL;
	if (n)
		std::copy(reply.getResponseData(), reply.getResponseData() + n, out);
	*outLength = n;
	return COS_OK;
}

} /* namespace ccidreader */
} /* namespace cosapi */
