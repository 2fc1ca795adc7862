/*
 * A module command byte is recorded with a pointer to its data, which is not copied.
 */
#include "COSAPI/CommandChannel/CmdSet_SModule.h"

CmdSet_SModule::CmdSet_SModule() : CmdSet(kName)
{
}

CmdSet_SModule::~CmdSet_SModule() = default;

COSRet CmdSet_SModule::compose(unsigned char command, const unsigned char *data, size_t length)
{
	// Non-null data with length 0 fails here too, so an empty body must be passed as null.
	if ((data == nullptr) != (length == 0))
		return COS_ARGUMENTBAD;
	command_ = command;
	data_ = data;
	length_ = length;
	return COS_OK;
}
