/* One creation of a named recursive mutex of the process-wide registry,
 * destroyed with the object; Guard holds it for a scope. */
#ifndef COSAPI_DEVICEIO_CCIDNAMEDMUTEX_H
#define COSAPI_DEVICEIO_CCIDNAMEDMUTEX_H

#include <string>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

namespace cosapi {
namespace ccid {

class CCIDNamedMutex
{
public:
	CCIDNamedMutex() = default;
	~CCIDNamedMutex()
	{
		if (handle_)
			(void)CommUtil_Mutex_Destroy(handle_);
	}
	CCIDNamedMutex(const CCIDNamedMutex &) = delete;
	CCIDNamedMutex &operator=(const CCIDNamedMutex &) = delete;

	CommUtilRet init(const std::string &name)
	{
		return CommUtil_Mutex_Init(name.c_str(), &handle_);
	}
	CommUtilRet lock() const { return CommUtil_Mutex_Lock(handle_); }
	CommUtilRet unlock() const { return CommUtil_Mutex_Unlock(handle_); }

	class Guard
	{
	public:
		explicit Guard(const CCIDNamedMutex &mutex) : mutex_(mutex), result_(mutex.lock()) {}
		~Guard()
		{
			if (result_ == COMMUTIL_OK)
				(void)mutex_.unlock();
		}
		Guard(const Guard &) = delete;
		Guard &operator=(const Guard &) = delete;

		/* COMMUTIL_OK when the mutex is held. */
		CommUtilRet result() const { return result_; }

	private:
		const CCIDNamedMutex &mutex_;
		CommUtilRet result_;
	};

private:
	CommUtil_MutexHandle handle_ = nullptr;
};

} /* namespace ccid */
} /* namespace cosapi */

#endif
