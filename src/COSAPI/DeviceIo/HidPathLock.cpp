/*
 * Creates a named mutex per HID path, destroys it with the wrapper, and through Hold keeps it
 * locked for the length of one exchange.
 */
#include "COSAPI/DeviceIo/HidPathLock.h"

#include <new>

#include "COSAPI/DeviceIo/DEVComm.h"

namespace cosapi {
namespace hid {

DeviceIoRet HidPathLock::create(const std::string &path, std::unique_ptr<HidPathLock> &lock)
{
	CommUtil_MutexHandle handle = nullptr;
	const CommUtilRet made = CommUtil_Mutex_Init(name(path).c_str(), &handle);
	if (made != COMMUTIL_OK)
		return DEVComm_CommUtilRetConvert(made);
	lock.reset(new (std::nothrow) HidPathLock(handle));
	// If the wrapper cannot be allocated, the mutex share just taken is destroyed so it does not
	// outlive this call.
	if (!lock) {
		(void)CommUtil_Mutex_Destroy(handle);
		return DEVIO_HOST_MEMORY;
	}
	return DEVIO_OK;
}

HidPathLock::~HidPathLock()
{
	(void)CommUtil_Mutex_Destroy(m_handle);
}

HidPathLock::Hold::Hold(HidPathLock &lock)
	: m_handle(lock.m_handle), m_result(DEVComm_CommUtilRetConvert(CommUtil_Mutex_Lock(m_handle)))
{
}

HidPathLock::Hold::~Hold()
{
	// Only a lock that was actually taken is unlocked.
	if (m_result == DEVIO_OK)
		(void)CommUtil_Mutex_Unlock(m_handle);
}

} /* namespace hid */
} /* namespace cosapi */
