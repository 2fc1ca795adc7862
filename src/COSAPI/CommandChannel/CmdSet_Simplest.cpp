/*
 * Each compose form stores its fields and records which form was used in form_. Fields a form does
 * not name keep their earlier values.
 */
#include "COSAPI/CommandChannel/CmdSet_Simplest.h"

CmdSet_Simplest::CmdSet_Simplest() : CmdSet(kName)
{
}

CmdSet_Simplest::~CmdSet_Simplest() = default;

COSRet CmdSet_Simplest::compose(unsigned char command, const unsigned char *data, size_t length)
{
	if ((data == nullptr) != (length == 0))
		return COS_ARGUMENTBAD;
	command_ = command;
	data_ = data;
	length_ = length;
	form_ = kFormData;
	return COS_OK;
}

// For example, compose(c, 0x1234) leaves 0x1234 in length_, which getLengthOrValue returns.
COSRet CmdSet_Simplest::compose(unsigned char command, size_t value)
{
	command_ = command;
	length_ = value;
	form_ = kFormValue;
	return COS_OK;
}

// length_ and data_ keep whatever an earlier compose left in them.
COSRet CmdSet_Simplest::compose(unsigned char command)
{
	command_ = command;
	form_ = kFormCommand;
	return COS_OK;
}
