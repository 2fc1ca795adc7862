/* One process-wide named recursive mutex of the utility layer, held for the
 * object's life. */
#ifndef DEVICES_NAMEDMUTEX_H
#define DEVICES_NAMEDMUTEX_H

#include <string>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

class NamedMutex
{
public:
	explicit NamedMutex(const std::string &name)
	{
		if (CommUtil_Mutex_Init(name.c_str(), &handle_) != 0)
			handle_ = nullptr;
	}
	~NamedMutex()
	{
		if (handle_)
			CommUtil_Mutex_Destroy(handle_);
	}
	NamedMutex(const NamedMutex &) = delete;
	NamedMutex &operator=(const NamedMutex &) = delete;

	bool valid() const { return handle_ != nullptr; }
	void lock()
	{
		if (handle_)
			CommUtil_Mutex_Lock(handle_);
	}
	void unlock()
	{
		if (handle_)
			CommUtil_Mutex_Unlock(handle_);
	}

private:
	CommUtil_MutexHandle handle_ = nullptr;
};

#endif
