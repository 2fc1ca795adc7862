/*
 * The command bytes are kept by pointer and length, not copied. A failed check leaves the set
 * unchanged.
 */
#include "COSAPI/CommandChannel/CmdSet_RWBBinCmd.h"

CmdSet_RWBBinCmd::CmdSet_RWBBinCmd() : CmdSet(kName)
{
}

CmdSet_RWBBinCmd::~CmdSet_RWBBinCmd() = default;

COSRet CmdSet_RWBBinCmd::compose(const unsigned char *data, size_t length)
{
	if (length && !data)
		return COS_ARGUMENTBAD;
	data_ = data;
	length_ = length;
	return COS_OK;
}
