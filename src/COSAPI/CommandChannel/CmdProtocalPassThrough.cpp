/*
 * Copies a binary stream request's bytes straight into the output and hands received bytes
 * straight to the reply set, checking only set names and pointers.
 */
#include "COSAPI/CommandChannel/CmdProtocalPassThrough.h"

#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

CmdProtocalPassThrough::~CmdProtocalPassThrough() = default;

COSRet CmdProtocalPassThrough::wrapCmd(const CmdCryptParam *, ProtocalParam *,
				       const CmdSet *request, unsigned char *out,
				       size_t *outLength)
{
	if (!request)
		return COS_ARGUMENTBAD;
	if (request->getName() != CmdSet_BinStream::kName)
		return COS_CMDSET_NOT_SUPPORT;
	const CmdSet_BinStream *stream = request->as<CmdSet_BinStream>();
	if (!stream || !outLength)
		return COS_ARGUMENTBAD;
	const size_t length = stream->getDataLength();
	// An empty stream may have a null data pointer; its wrapped form is zero bytes.
	if (length > 0 && !stream->getData())
		return COS_ARGUMENTBAD;
	if (!out) {
		*outLength = length;
		return COS_OK;
	}
	// The writer is bounded by the caller's *outLength; on overflow *outLength keeps its old
	// value.
	cosapi::ByteWriter w(out, *outLength);
	if (!w.bytes(stream->getData(), length))
		return COS_BUFFER_TOO_SMALL;
	*outLength = length;
	return COS_OK;
}

COSRet CmdProtocalPassThrough::unwrapCmd(const CmdCryptParam *, ProtocalParam *,
					 const unsigned char *in, size_t inLength, CmdSet *reply)
{
	if (!reply)
		return COS_ARGUMENTBAD;
	if (reply->getName() != CmdSet_BinStream::kName)
		return COS_CMDSET_NOT_SUPPORT;
	// The reply's name is checked before the input pointer, so a wrong set type is
	// CMDSET_NOT_SUPPORT even with null input.
	if (!in)
		return COS_ARGUMENTBAD;
	return reply->deliverResponse(in, inLength);
}
