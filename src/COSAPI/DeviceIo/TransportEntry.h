/* Shared shape of the transports' C entry points: no exception crosses
 * the C interface, and a Connect hands out the transport's own handle. */
#ifndef COSAPI_DEVICEIO_TRANSPORTENTRY_H
#define COSAPI_DEVICEIO_TRANSPORTENTRY_H

#include <memory>
#include <new>

#include "COSAPI/DeviceIo/DeviceIoRet.h"

namespace cosapi {
namespace deviceio {

/* Runs body(); an escaping allocation failure is HOST_MEMORY, anything
 * else UNKOWN. */
template<typename Body>
DeviceIoRet guardEntry(Body &&body) noexcept
{
	try {
		return body();
	} catch (const std::bad_alloc &) {
		return DEVIO_HOST_MEMORY;
	} catch (...) {
		return DEVIO_UNKOWN;
	}
}

/* Connect of a transport whose device class has
 * static DeviceIoRet open(const char *path, std::unique_ptr<Device> &). */
template<typename Device>
DeviceIoRet connectTransport(const char *path, void **handle) noexcept
{
	if (!path || !*path || !handle)
		return DEVIO_ARGUMENTBAD;
	return guardEntry([&]() -> DeviceIoRet {
		std::unique_ptr<Device> opened;
		const DeviceIoRet result = Device::open(path, opened);
		if (result != DEVIO_OK)
			return result;
		*handle = opened.release();
		return DEVIO_OK;
	});
}

} /* namespace deviceio */
} /* namespace cosapi */

#endif
