/*
 * The raw bytes are kept by pointer and length without copying. A nonzero length with null data is
 * refused before anything changes.
 */
#include "COSAPI/CommandChannel/CmdSet_PureBinStream.h"

CmdSet_PureBinStream::CmdSet_PureBinStream() : CmdSet(kName)
{
}

CmdSet_PureBinStream::~CmdSet_PureBinStream() = default;

COSRet CmdSet_PureBinStream::compose(const unsigned char *data, size_t length)
{
	if (length && !data)
		return COS_ARGUMENTBAD;
	data_ = data;
	length_ = length;
	return COS_OK;
}
