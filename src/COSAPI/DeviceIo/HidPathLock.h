/* The named recursive mutex "Hid_Lock_" + path of an open HID device, from
 * the process-wide registry: every record open on the path shares it, so
 * their exchanges never interleave. */
#ifndef COSAPI_DEVICEIO_HIDPATHLOCK_H
#define COSAPI_DEVICEIO_HIDPATHLOCK_H

#include <memory>
#include <string>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/DeviceIoRet.h"

namespace cosapi {
namespace hid {

class HidPathLock
{
public:
	static std::string name(const std::string &path) { return "Hid_Lock_" + path; }

	/* Takes a share of the path's mutex; failures come converted. */
	static DeviceIoRet create(const std::string &path, std::unique_ptr<HidPathLock> &lock);
	/* Gives the share back; the mutex goes with the last one. */
	~HidPathLock();
	HidPathLock(const HidPathLock &) = delete;
	HidPathLock &operator=(const HidPathLock &) = delete;

	/* Holds the mutex for one exchange when result() is DEVIO_OK. */
	class Hold
	{
	public:
		explicit Hold(HidPathLock &lock);
		~Hold();
		Hold(const Hold &) = delete;
		Hold &operator=(const Hold &) = delete;
		DeviceIoRet result() const { return m_result; }

	private:
		CommUtil_MutexHandle m_handle;
		DeviceIoRet m_result;
	};

private:
	explicit HidPathLock(CommUtil_MutexHandle handle) : m_handle(handle) {}

	CommUtil_MutexHandle m_handle;
};

} /* namespace hid */
} /* namespace cosapi */

#endif
