/*
 * Copies a raw command's reply into the caller's buffer under the size-query rule, and runs
 * rawExchange on the WBF transport with a framing record built fresh for each call.
 */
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
	// A null buffer is a size query: the reply length is reported and nothing is copied.
	if (!out) {
		*outLength = replyLength;
		return COS_OK;
	}
	// When the buffer is too small, *outLength keeps the caller's capacity, not the needed size.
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
	ProtocalParam_WBFKey param;
	return rawExchangeOn(transport, &param, handle, context, request, reply, args);
}

} /* namespace loader */
} /* namespace cosapi */
