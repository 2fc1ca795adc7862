/*
 * A lock-module package is filled from its parts, and the data is copied into the set so the
 * caller's buffer may go afterwards.
 */
#include "COSAPI/CommandChannel/CmdSet_LockModule.h"

#include <algorithm>

CmdSet_LockModule::CmdSet_LockModule() : CmdSet(kName)
{
}

CmdSet_LockModule::~CmdSet_LockModule() = default;

COSRet CmdSet_LockModule::compose_package(_PackageType type, const unsigned char *address,
					  unsigned char code, const unsigned char *data,
					  size_t length)
{
	if (!address)
		return COS_ARGUMENTBAD;
	type_ = type;
	// Exactly four bytes, the array's size, are copied, so address must point at four readable
	// bytes.
	std::copy(address, address + address_.size(), address_.begin());
	code_ = code;
	if (data && length)
		data_.assign(data, data + length);
	else
		data_.clear();
	return COS_OK;
}
