#include "COSAPI/CommandChannel/WrapOutput.h"

#include <algorithm>

#include "COSAPI/CommandChannel/CmdSetApdu.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"

namespace cosapi {
namespace wrapout {

COSRet emit(const Bytes &bytes, unsigned char *out, size_t *outLength)
{
	if (!out) {
		*outLength = bytes.size();
		return COS_OK;
	}
	if (*outLength < bytes.size())
		return COS_BUFFER_TOO_SMALL;
	std::copy(bytes.begin(), bytes.end(), out);
	*outLength = bytes.size();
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
	out.resize(ret == COS_OK ? at + length : at);
	return ret;
}

COSRet emitApdu(const CmdSetApdu &request, unsigned char *out, size_t *outLength)
{
	Bytes apdu;
	COSRet ret = appendApdu(request, apdu);
	if (ret != COS_OK)
		return ret;
	return emit(apdu, out, outLength);
}

COSRet emitBinStream(const CmdSet_BinStream *request, unsigned char *out, size_t *outLength)
{
	if (!request || !outLength || (request->getDataLength() && !request->getData()))
		return COS_ARGUMENTBAD;
	Bytes bytes;
	if (request->getDataLength())
		bytes.assign(request->getData(), request->getData() + request->getDataLength());
	return emit(bytes, out, outLength);
}

} /* namespace wrapout */
} /* namespace cosapi */
