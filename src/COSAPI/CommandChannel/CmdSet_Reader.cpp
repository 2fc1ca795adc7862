#include "COSAPI/CommandChannel/CmdSet_Reader.h"

CmdSet_Reader::CmdSet_Reader() : CmdSet(kName)
{
}

CmdSet_Reader::~CmdSet_Reader() = default;

COSRet CmdSet_Reader::compose(unsigned char command, unsigned char p1, unsigned char p2,
			      const unsigned char *data, size_t length)
{
	// A non-null pointer with length 0 is refused, just as null data with a nonzero length is.
	if ((data == nullptr) != (length == 0))
		return COS_ARGUMENTBAD;
	command_ = command;
	p1_ = p1;
	p2_ = p2;
	data_ = data;
	length_ = length;
	return COS_OK;
}
