/* The named recursive mutex of an open mass-storage device: made at
 * connect under "MassStorage_Lock_" + path (shared by every handle on the
 * path), held around each command, destroyed at disconnect. */
#ifndef COSAPI_DEVICEIO_MASSSTORAGELOCK_H
#define COSAPI_DEVICEIO_MASSSTORAGELOCK_H

#include <string>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/DEVComm.h"
#include "COSAPI/DeviceIo/MassStorageWire.h"

namespace cosapi {
namespace massstorage {

class MassStorageLock
{
public:
	MassStorageLock() = default;
	~MassStorageLock()
	{
		if (m_handle)
			(void)CommUtil_Mutex_Destroy(m_handle);
	}
	MassStorageLock(const MassStorageLock &) = delete;
	MassStorageLock &operator=(const MassStorageLock &) = delete;

	static std::string nameFor(const std::string &path) { return kLockPrefix + path; }

	DeviceIoRet init(const std::string &path)
	{
		CommUtil_MutexHandle handle = nullptr;
		CommUtilRet made = CommUtil_Mutex_Init(nameFor(path).c_str(), &handle);
		if (made != COMMUTIL_OK)
			return DEVComm_CommUtilRetConvert(made);
		m_handle = handle;
		return DEVIO_OK;
	}

	/* Holds the mutex for one scope. */
	class Guard
	{
	public:
		explicit Guard(const MassStorageLock &lock)
			: m_handle(lock.m_handle), m_result(CommUtil_Mutex_Lock(lock.m_handle))
		{
		}
		~Guard()
		{
			if (m_result == COMMUTIL_OK)
				(void)CommUtil_Mutex_Unlock(m_handle);
		}
		Guard(const Guard &) = delete;
		Guard &operator=(const Guard &) = delete;

		/* OK when held, else the converted lock failure. */
		DeviceIoRet result() const { return DEVComm_CommUtilRetConvert(m_result); }

	private:
		CommUtil_MutexHandle m_handle;
		CommUtilRet m_result;
	};

private:
	CommUtil_MutexHandle m_handle = nullptr;
};

} /* namespace massstorage */
} /* namespace cosapi */

#endif
