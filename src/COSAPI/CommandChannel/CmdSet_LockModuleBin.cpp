/*
 * The caller's packet bytes are kept by pointer and length. A nonzero length with null data is
 * refused and leaves the set unchanged.
 */
#include "COSAPI/CommandChannel/CmdSet_LockModuleBin.h"

CmdSet_LockModuleBin::CmdSet_LockModuleBin() : CmdSet(kName)
{
}

CmdSet_LockModuleBin::~CmdSet_LockModuleBin() = default;

COSRet CmdSet_LockModuleBin::compose(const unsigned char *data, size_t length)
{
	if (length && !data)
		return COS_ARGUMENTBAD;
	data_ = data;
	length_ = length;
	return COS_OK;
}
