/*
 * The caller's frame bytes are kept by pointer and length, uncopied, until the set is sent.
 */
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"

CmdSet_SModuleBin::CmdSet_SModuleBin() : CmdSet(kName)
{
}

CmdSet_SModuleBin::~CmdSet_SModuleBin() = default;

COSRet CmdSet_SModuleBin::compose(const unsigned char *data, size_t length)
{
	if (length && !data)
		return COS_ARGUMENTBAD;
	data_ = data;
	length_ = length;
	return COS_OK;
}
