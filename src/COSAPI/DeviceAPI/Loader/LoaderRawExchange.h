/* Raw commands of the boot loaders: the caller's bytes go out in one plain
 * exchange, the reply comes back unmapped, and its bytes follow the output
 * rule of the device APIs. */
#ifndef COSAPI_DEVICEAPI_LOADER_LOADERRAWEXCHANGE_H
#define COSAPI_DEVICEAPI_LOADER_LOADERRAWEXCHANGE_H

#include <cstddef>

#include "COSAPI/COSDeviceContext.h"
#include "COSAPI/COSRet.h"
#include "COSAPI/DeviceAPI/Loader/LoaderArgs.h"

class BaseAPIEx_WBFKey;
class CmdSetRawBytes;
struct DevHandle;

namespace cosapi {
namespace loader {

/* Null output: only the length is set. Too small: BUFFER_TOO_SMALL and the
 * length stays. Else the reply is copied and the length set. */
COSRet deliverOutput(const unsigned char *reply, size_t replyLength, unsigned char *out,
		     size_t *outLength);

/* request and reply are the command sets of the wanted framing, param the
 * transport's framing record (may be null where the framing takes none). A
 * null transport, data or output length is BASEAPI_INVALID; the transport's
 * failure is returned as it is; the exchange is plain. */
template<class Transport, class Param, class Request, class Reply>
COSRet rawExchangeOn(Transport *transport, Param *param, void *handle, void *context,
		     Request &request, Reply &reply, const RawCommandArgs &args)
{
	if (!transport || !args.data || !args.outLength)
		return COS_BASEAPI_INVALID;
	COSRet ret = request.compose(args.data, args.length);
	if (ret != COS_OK)
		return ret;
	ret = reply.resetInData();
	if (ret != COS_OK)
		return ret;
	ret = transport->sendCommand(static_cast<DevHandle *>(handle),
				     static_cast<const _cosDeviceContext *>(context), nullptr,
				     nullptr, param, &request, &reply);
	if (ret != COS_OK)
		return ret;
	return deliverOutput(reply.getResponseData(), reply.getResponseLength(), args.out,
			     args.outLength);
}

/* The same on the WBF transport with a default framing record. */
COSRet rawExchange(BaseAPIEx_WBFKey *transport, void *handle, void *context,
		   CmdSetRawBytes &request, CmdSetRawBytes &reply, const RawCommandArgs &args);

/* The same in fresh request and reply sets of the framing's type Set. */
template<class Set>
COSRet rawExchange(BaseAPIEx_WBFKey *transport, void *handle, void *context,
		   const RawCommandArgs &args)
{
	Set request;
	Set reply;
	return rawExchange(transport, handle, context, request, reply, args);
}

} /* namespace loader */
} /* namespace cosapi */

#endif
