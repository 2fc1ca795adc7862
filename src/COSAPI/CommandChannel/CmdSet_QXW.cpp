/*
 * A vendor command byte is recorded with pointers to its parameter and data-out bytes. Neither
 * buffer is copied, so both must stay valid while the set is sent.
 */
#include "COSAPI/CommandChannel/CmdSet_QXW.h"

CmdSet_QXW::CmdSet_QXW() : CmdSet(kName)
{
}

CmdSet_QXW::~CmdSet_QXW() = default;

COSRet CmdSet_QXW::compose(unsigned char command, const unsigned char *parameters,
			   size_t parameterLength, const unsigned char *dataOut,
			   size_t dataOutLength)
{
	// The parameters pointer and its length are stored unchecked, so a null pointer with a nonzero
	// length passes here.
	if (dataOutLength && !dataOut)
		return COS_ARGUMENTBAD;
	command_ = command;
	parameters_ = parameters;
	parameterLength_ = parameterLength;
	dataOut_ = dataOut;
	dataOutLength_ = dataOutLength;
	return COS_OK;
}
