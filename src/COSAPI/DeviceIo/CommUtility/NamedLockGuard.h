/* Holds a mutex of the named-mutex registry for a scope; a null handle is
 * no lock. A lock that fails is not released. */
#ifndef COSAPI_COMMUTIL_NAMEDLOCKGUARD_H
#define COSAPI_COMMUTIL_NAMEDLOCKGUARD_H

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

namespace cosapi {

class NamedLockGuard
{
public:
	explicit NamedLockGuard(void *handle) : handle_(handle)
	{
		if (handle_)
			result_ = CommUtil_Mutex_Lock(handle_);
	}
	~NamedLockGuard()
	{
		if (handle_ && result_ == COMMUTIL_OK)
			CommUtil_Mutex_Unlock(handle_);
	}
	NamedLockGuard(const NamedLockGuard &) = delete;
	NamedLockGuard &operator=(const NamedLockGuard &) = delete;

	CommUtilRet result() const { return result_; }

private:
	void *handle_;
	CommUtilRet result_ = COMMUTIL_OK;
};

} /* namespace cosapi */

#endif
