/*
 * Keeps a caller's finished command bytes as an owned copy. compose replaces them, and serialize
 * reports their size or copies them out unchanged.
 */
#include "COSAPI/CommandChannel/CmdSet_UKeyBin.h"

#include <algorithm>

CmdSet_UKeyBin::CmdSet_UKeyBin() : CmdSet(kName)
{
}

CmdSet_UKeyBin::~CmdSet_UKeyBin() = default;

COSRet CmdSet_UKeyBin::compose(const unsigned char *data, size_t length)
{
	if (length && !data)
		return COS_ARGUMENTBAD;
	if (length)
		apdu_.assign(data, data + length);
	else
		apdu_.clear();
	return COS_OK;
}

COSRet CmdSet_UKeyBin::serialize(unsigned char *out, size_t *length) const
{
	if (!length)
		return COS_ARGUMENTBAD;
	// A null output buffer asks for the size only and still returns COS_OK.
	if (!out) {
		*length = apdu_.size();
		return COS_OK;
	}
	if (*length < apdu_.size())
		return COS_BUFFER_TOO_SMALL;
	std::copy(apdu_.begin(), apdu_.end(), out);
	*length = apdu_.size();
	return COS_OK;
}
