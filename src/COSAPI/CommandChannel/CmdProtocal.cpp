#include "COSAPI/CommandChannel/CmdProtocal.h"

CmdProtocal::~CmdProtocal() = default;

COSRet CmdProtocal::getSyncByteLen(size_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet CmdProtocal::checkSyncBytes(const unsigned char *, size_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet CmdProtocal::checkSyncByte(unsigned char, size_t)
{
	return COS_NOT_SUPPORTED;
}
