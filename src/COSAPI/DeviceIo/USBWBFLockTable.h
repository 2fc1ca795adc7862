/* Process-wide table of the recursive mutex pairs of vendor-class USB device
 * paths. Every device object open on a path shares the pair
 * "USBWBF_Lock_out_" + path (writes) and "USBWBF_Lock_in_" + path (reads);
 * a mutex lives as long as some device object holds it, so closing one of
 * two connections to a device never pulls the lock from under the other. */
#ifndef COSAPI_DEVICEIO_USBWBFLOCKTABLE_H
#define COSAPI_DEVICEIO_USBWBFLOCKTABLE_H

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "COSAPI/DeviceIo/USBWBFPathMutex.h"

namespace cosapi {
namespace usbwbf {

class USBWBFLockTable
{
public:
	using Mutex = USBWBFPathMutex;

	static std::string writeKey(const std::string &path) { return "USBWBF_Lock_out_" + path; }
	static std::string readKey(const std::string &path) { return "USBWBF_Lock_in_" + path; }

	/* The mutex of the key, made on first use. */
	static std::shared_ptr<Mutex> acquire(const std::string &key);
	/* Drops the caller's share; the key leaves the table with its last one. */
	static void release(const std::string &key, std::shared_ptr<Mutex> &mutex);
	/* The live mutex of the key, or null. */
	static std::shared_ptr<Mutex> find(const std::string &key);

private:
	static std::mutex &m_static_mutex();
	static std::map<std::string, std::weak_ptr<Mutex>> &m_mutex_table();
};

} /* namespace usbwbf */
} /* namespace cosapi */

#endif
