/* The open DevHandles and the calls in flight on each. A close waits until
 * the calls inside the handle's transport have returned, and refuses new
 * ones meanwhile; a handle that is not open (never made, or closed) is
 * recognised by its address alone, so a late call never reads freed
 * memory. Calls on different handles do not wait for each other. */
#ifndef COSAPI_DEVICEIO_DEVHANDLETABLE_H
#define COSAPI_DEVICEIO_DEVHANDLETABLE_H

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <unordered_map>

#include "COSAPI/DeviceIo/DeviceIo.h"

namespace cosapi {
namespace deviceio {

class DevHandleTable
{
public:
	static DevHandleTable &instance();

	/* A handle just connected. May throw std::bad_alloc. */
	void add(const DevHandle *handle);

	/* A call on the handle, for its lifetime; refused (ok() false) when
	 * the handle is not open or is being closed. */
	class Call
	{
	public:
		explicit Call(const DevHandle *handle) noexcept;
		~Call();
		Call(const Call &) = delete;
		Call &operator=(const Call &) = delete;
		bool ok() const { return m_ok; }

	private:
		const DevHandle *m_handle;
		bool m_ok;
	};

	/* Marks the handle closing and waits until its calls have left; false
	 * when it is not open or another close is under way. */
	bool beginClose(const DevHandle *handle) noexcept;
	/* The close did not happen: the handle takes calls again. */
	void cancelClose(const DevHandle *handle) noexcept;
	/* The close happened: the handle leaves the table (before it is freed). */
	void remove(const DevHandle *handle) noexcept;

private:
	struct Entry {
		size_t calls = 0;
		bool closing = false;
	};

	DevHandleTable() = default;
	bool enter(const DevHandle *handle) noexcept;
	void leave(const DevHandle *handle) noexcept;

	std::mutex m_mutex;
	std::condition_variable m_callLeft;
	std::unordered_map<const DevHandle *, Entry> m_handles;
};

} /* namespace deviceio */
} /* namespace cosapi */

#endif
