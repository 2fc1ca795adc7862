/*
 * Keeps the key-to-mutex map behind one static mutex: acquire returns the live mutex of a key or
 * makes one, release drops a share and erases the key once none is left, and find looks up without
 * creating. The map holds weak_ptrs, so it never keeps a mutex alive by itself.
 */
#include "COSAPI/DeviceIo/USBWBFLockTable.h"

namespace cosapi {
namespace usbwbf {

std::mutex &USBWBFLockTable::m_static_mutex()
{
	/* Never destroyed: device objects may still go at exit. */
	static std::mutex *mutex = new std::mutex();
	return *mutex;
}

std::map<std::string, std::weak_ptr<USBWBFLockTable::Mutex>> &USBWBFLockTable::m_mutex_table()
{
	static auto *table = new std::map<std::string, std::weak_ptr<Mutex>>();
	return *table;
}

std::shared_ptr<USBWBFLockTable::Mutex> USBWBFLockTable::acquire(const std::string &key)
{
	std::lock_guard<std::mutex> guard(m_static_mutex());
	// operator[] inserts an empty weak_ptr for a new key, whose lock() gives null, so a new mutex
	// is made.
	std::weak_ptr<Mutex> &entry = m_mutex_table()[key];
	std::shared_ptr<Mutex> mutex = entry.lock();
	if (!mutex) {
		mutex = std::make_shared<Mutex>();
		entry = mutex;
	}
	return mutex;
}

void USBWBFLockTable::release(const std::string &key, std::shared_ptr<Mutex> &mutex)
{
	std::lock_guard<std::mutex> guard(m_static_mutex());
	// The caller's share goes first, so it cannot keep the entry from counting as expired.
	mutex.reset();
	auto it = m_mutex_table().find(key);
	if (it != m_mutex_table().end() && it->second.expired())
		m_mutex_table().erase(it);
}

std::shared_ptr<USBWBFLockTable::Mutex> USBWBFLockTable::find(const std::string &key)
{
	std::lock_guard<std::mutex> guard(m_static_mutex());
	auto it = m_mutex_table().find(key);
	return it == m_mutex_table().end() ? nullptr : it->second.lock();
}

} /* namespace usbwbf */
} /* namespace cosapi */
