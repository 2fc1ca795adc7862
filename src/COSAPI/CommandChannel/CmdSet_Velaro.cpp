/*
 * Stores a disk command byte and a pointer to the caller's data, not a copy, so that buffer must
 * outlive the set.
 */
#include "COSAPI/CommandChannel/CmdSet_Velaro.h"

CmdSet_Velaro::CmdSet_Velaro() : CmdSet(kName)
{
}

CmdSet_Velaro::~CmdSet_Velaro() = default;

COSRet CmdSet_Velaro::compose(unsigned char command, const unsigned char *data, size_t length)
{
	if ((data == nullptr) != (length == 0))
		return COS_ARGUMENTBAD;
	command_ = command;
	data_ = data;
	length_ = length;
	return COS_OK;
}
