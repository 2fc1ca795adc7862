/* The recursive mutex of one side (write or read) of a vendor-class USB
 * device path. It also tells its holder when another thread needs it
 * urgently, to close or reopen the device: transfers in flight look at that
 * between their time slices and give up, so no one waits on a reply that
 * may never come. */
#ifndef COSAPI_DEVICEIO_USBWBFPATHMUTEX_H
#define COSAPI_DEVICEIO_USBWBFPATHMUTEX_H

#include <atomic>
#include <mutex>

namespace cosapi {
namespace usbwbf {

class USBWBFPathMutex
{
public:
	void lock() { mutex_.lock(); }
	void unlock() { mutex_.unlock(); }
	bool try_lock() { return mutex_.try_lock(); }

	void wantUrgently() { urgent_.fetch_add(1); }
	void doneUrgently() { urgent_.fetch_sub(1); }
	bool wantedUrgently() const { return urgent_.load() > 0; }

private:
	std::recursive_mutex mutex_;
	std::atomic<int> urgent_{ 0 };
};

} /* namespace usbwbf */
} /* namespace cosapi */

#endif
