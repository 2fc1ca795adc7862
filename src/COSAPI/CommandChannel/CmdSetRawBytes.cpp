/*
 * The caller's pointer and length are stored unchanged, so the bytes must stay valid until the set
 * is sent.
 */
#include "COSAPI/CommandChannel/CmdSetRawBytes.h"

CmdSetRawBytes::CmdSetRawBytes(const char *name) : CmdSet(name)
{
}

CmdSetRawBytes::~CmdSetRawBytes() = default;

COSRet CmdSetRawBytes::compose(const unsigned char *data, size_t length)
{
	if (length && !data)
		return COS_ARGUMENTBAD;
	data_ = data;
	length_ = length;
	return COS_OK;
}
