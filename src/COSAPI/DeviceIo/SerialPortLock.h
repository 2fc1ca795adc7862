/* Holds a port's named mutex for one scope. */
#ifndef COSAPI_DEVICEIO_SERIALPORTLOCK_H
#define COSAPI_DEVICEIO_SERIALPORTLOCK_H

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

namespace cosapi {

class SerialPortLock
{
public:
	explicit SerialPortLock(CommUtil_MutexHandle mutex)
		: mutex_(mutex), result_(CommUtil_Mutex_Lock(mutex))
	{
	}
	~SerialPortLock()
	{
		if (result_ == COMMUTIL_OK)
			CommUtil_Mutex_Unlock(mutex_);
	}
	SerialPortLock(const SerialPortLock &) = delete;
	SerialPortLock &operator=(const SerialPortLock &) = delete;

	/* COMMUTIL_OK when the mutex is held. */
	CommUtilRet result() const { return result_; }

private:
	CommUtil_MutexHandle mutex_;
	CommUtilRet result_;
};

} /* namespace cosapi */

#endif
