/*
 * Tracks each open DevHandle by its address, with a count of calls in flight and a closing flag,
 * all under one mutex. A Call enters when it is built and leaves when it is destroyed. beginClose
 * sets the flag so that enter refuses new calls, then sleeps on m_callLeft until leave brings the
 * count to zero. The closer then calls cancelClose or remove.
 */
#include "COSAPI/DeviceIo/DevHandleTable.h"

namespace cosapi {
namespace deviceio {

DevHandleTable &DevHandleTable::instance()
{
	/* Never destroyed: handles may still be closed at exit. */
	static DevHandleTable *table = new DevHandleTable();
	return *table;
}

void DevHandleTable::add(const DevHandle *handle)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	// Assigning a fresh Entry resets the count and the flag if the address is already in the map.
	m_handles[handle] = Entry();
}

DevHandleTable::Call::Call(const DevHandle *handle) noexcept
	: m_handle(handle), m_ok(DevHandleTable::instance().enter(handle))
{
}

DevHandleTable::Call::~Call()
{
	// A refused call never raised the count, so it must not lower it.
	if (m_ok)
		DevHandleTable::instance().leave(m_handle);
}

bool DevHandleTable::enter(const DevHandle *handle) noexcept
{
	std::lock_guard<std::mutex> lock(m_mutex);
	auto it = m_handles.find(handle);
	if (it == m_handles.end() || it->second.closing)
		return false;
	it->second.calls++;
	return true;
}

void DevHandleTable::leave(const DevHandle *handle) noexcept
{
	std::lock_guard<std::mutex> lock(m_mutex);
	auto it = m_handles.find(handle);
	if (it == m_handles.end())
		return;
	// Only the last call to leave a closing handle wakes the waiting closer.
	if (--it->second.calls == 0 && it->second.closing)
		m_callLeft.notify_all();
}

bool DevHandleTable::beginClose(const DevHandle *handle) noexcept
{
	std::unique_lock<std::mutex> lock(m_mutex);
	auto it = m_handles.find(handle);
	if (it == m_handles.end() || it->second.closing)
		return false;
	it->second.closing = true;
	/* Entries stay where they are while the handle is closing: only
	 * remove() erases, and only the closer calls it. */
	Entry &entry = it->second;
	m_callLeft.wait(lock, [&] { return entry.calls == 0; });
	return true;
}

void DevHandleTable::cancelClose(const DevHandle *handle) noexcept
{
	std::lock_guard<std::mutex> lock(m_mutex);
	auto it = m_handles.find(handle);
	if (it != m_handles.end())
		it->second.closing = false;
}

void DevHandleTable::remove(const DevHandle *handle) noexcept
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_handles.erase(handle);
}

} /* namespace deviceio */
} /* namespace cosapi */
