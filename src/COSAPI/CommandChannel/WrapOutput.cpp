/*
 * Implements the shared output rule and the APDU and raw-stream emitters built on it. appendApdu
 * sizes the APDU with a null-buffer call, grows the container, then serializes into the new tail.
 */
#include "COSAPI/CommandChannel/WrapOutput.h"

#include <algorithm>

#include "COSAPI/CommandChannel/CmdSetApdu.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"

namespace cosapi {
namespace wrapout {

COSRet emit(const unsigned char *bytes, size_t length, unsigned char *out, size_t *outLength)
{
	// outLength must be non-null; with no buffer, only the needed length is stored.
	if (!out) {
		*outLength = length;
		return COS_OK;
	}
	if (*outLength < length)
		return COS_BUFFER_TOO_SMALL;
	if (length)
		std::copy(bytes, bytes + length, out);
	*outLength = length;
	return COS_OK;
}

COSRet appendApdu(const CmdSetApdu &request, Bytes &out)
{
	size_t length = 0;
	COSRet ret = request.serialize(nullptr, &length);
	if (ret != COS_OK)
		return ret;
	const size_t at = out.size();
	out.resize(at + length);
	ret = request.serialize(out.data() + at, &length);
	// A failed second pass shrinks out back to its old size, so no partial APDU remains; on
	// success out is trimmed to the length the second pass reports.
	out.resize(ret == COS_OK ? at + length : at);
	return ret;
}

COSRet emitApdu(const CmdSetApdu &request, unsigned char *out, size_t *outLength)
{
	/* The set keeps the output rule itself: no copy on the way. */
	return request.serialize(out, outLength);
}

COSRet emitBinStream(const CmdSet_BinStream *request, unsigned char *out, size_t *outLength)
{
	if (!request || !outLength || (request->getDataLength() && !request->getData()))
		return COS_ARGUMENTBAD;
	return emit(request->getData(), request->getDataLength(), out, outLength);
}

} /* namespace wrapout */
} /* namespace cosapi */
