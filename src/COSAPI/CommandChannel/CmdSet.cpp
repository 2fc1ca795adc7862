#include "COSAPI/CommandChannel/CmdSet.h"

#include <cstring>

CmdSet::CmdSet(const char *name) : name_(name)
{
}

CmdSet::~CmdSet() = default;

COSRet CmdSet::resetInData()
{
	if (!response_)
		response_.reset(new unsigned char[kResponseCapacity]());
	responseLength_ = kResponseCapacity;
	return COS_OK;
}

COSRet CmdSet::deliverResponse(const unsigned char *data, size_t length)
{
	if (!response_) {
		responseLength_ = length;
		return COS_OK;
	}
	if (length > responseLength_)
		return COS_BUFFER_TOO_SMALL;
	if (length) {
		if (!data)
			return COS_ARGUMENTBAD;
		std::memcpy(response_.get(), data, length);
	}
	responseLength_ = length;
	return COS_OK;
}
