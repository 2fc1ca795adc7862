/*
 * A text command's bytes are held as a pointer and length. A nonzero length with null data is
 * ARGUMENTBAD and leaves the set unchanged.
 */
#include "COSAPI/CommandChannel/CmdSet_RWBTextCmd.h"

CmdSet_RWBTextCmd::CmdSet_RWBTextCmd() : CmdSet(kName)
{
}

CmdSet_RWBTextCmd::~CmdSet_RWBTextCmd() = default;

COSRet CmdSet_RWBTextCmd::compose(const unsigned char *data, size_t length)
{
	if (length && !data)
		return COS_ARGUMENTBAD;
	data_ = data;
	length_ = length;
	return COS_OK;
}
