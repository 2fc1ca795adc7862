#include "COSAPI/DeviceAPI/Loader/LoaderRawExchange.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSetRawBytes.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

namespace cosapi {
namespace loader {

COSRet deliverOutput(const unsigned char *reply, size_t replyLength, unsigned char *out,
		     size_t *outLength)
{
	if (!outLength)
		return COS_ARGUMENTBAD;
	if (!out) {
		*outLength = replyLength;
		return COS_OK;
	}
	if (*outLength < replyLength)
		return COS_BUFFER_TOO_SMALL;
	ByteReader r(reply, replyLength);
	if (!r.bytes(out, replyLength))
		return COS_RECEIVE_DATA_INVALID;
	*outLength = replyLength;
	return COS_OK;
}

COSRet rawExchange(BaseAPIEx_WBFKey *transport, void *handle, void *context,
		   CmdSetRawBytes &request, CmdSetRawBytes &reply, const RawCommandArgs &args)
{
	if (!transport || !args.data || !args.outLength)
		return COS_BASEAPI_INVALID;
	COSRet ret = request.compose(args.data, args.length);
	if (ret != COS_OK)
		return ret;
	ret = reply.resetInData();
	if (ret != COS_OK)
		return ret;
	ProtocalParam_WBFKey param;
	ret = transport->sendCommand(static_cast<DevHandle *>(handle),
				     static_cast<const _cosDeviceContext *>(context), nullptr,
				     nullptr, &param, &request, &reply);
	if (ret != COS_OK)
		return ret;
	return deliverOutput(reply.getResponseData(), reply.getResponseLength(), args.out,
			     args.outLength);
}

} /* namespace loader */
} /* namespace cosapi */
