/*
 * The pointer and length of raw bytes are recorded without copying. A zero length may come with
 * null data.
 */
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"

CmdSet_BinStream::CmdSet_BinStream() : CmdSet(kName)
{
}

CmdSet_BinStream::~CmdSet_BinStream() = default;

COSRet CmdSet_BinStream::compose(const unsigned char *data, size_t length)
{
	if (length && !data)
		return COS_ARGUMENTBAD;
	data_ = data;
	length_ = length;
	return COS_OK;
}
