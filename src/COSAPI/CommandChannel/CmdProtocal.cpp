/*
 * Gives framings default sync-byte answers, all NOT_SUPPORTED, and builds request vectors on top
 * of each family's wrapCmd.
 */
#include "COSAPI/CommandChannel/CmdProtocal.h"

#include <algorithm>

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

COSRet CmdProtocal::wrapRequest(const CmdCryptParam *key, ProtocalParam *param,
				const CmdSet *request, cosapi::crypto::SecretBytes &out)
{
	size_t length = 0;
	// The first pass, with a null output, only asks for the length; the second writes into the
	// vector sized to it.
	COSRet ret = wrapCmd(key, param, request, nullptr, &length);
	if (ret != COS_OK)
		return ret;
	out.resize(length);
	ret = wrapCmd(key, param, request, out.data(), &length);
	if (ret != COS_OK) {
		out.clear();
		return ret;
	}
	// Shrinks the vector to the length the second pass reports if that is shorter; it never grows
	// it.
	out.resize(std::min(length, out.size()));
	return COS_OK;
}

COSRet CmdProtocal::wrapBounded(const CmdCryptParam *key, ProtocalParam *param,
				const CmdSet *request, size_t limit,
				cosapi::crypto::SecretBytes &out)
{
	COSRet ret = wrapRequest(key, param, request, out);
	if (ret != COS_OK)
		return ret;
	// The whole request is wrapped before the limit is checked.
	if (out.size() > limit) {
		out.clear();
		return COS_BUFFER_TOO_SMALL;
	}
	return COS_OK;
}
