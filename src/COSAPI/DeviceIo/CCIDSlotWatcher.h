/* The slot-change thread of one open reader: it reads the reader's
 * interrupt endpoint and prints a line for every slot whose card came or
 * went. It holds its abort mutex while it runs; stopping is a handshake
 * over that mutex and two flags, after which the thread is joined. */
#ifndef COSAPI_DEVICEIO_CCIDSLOTWATCHER_H
#define COSAPI_DEVICEIO_CCIDSLOTWATCHER_H

#include <libusb.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "COSAPI/DeviceIo/CCIDNamedMutex.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/DeviceIoRet.h"

namespace cosapi {
namespace ccid {

class CCIDSlotWatcher
{
public:
	/* Starts the thread on the handle's interrupt IN endpoint (borrowed;
	 * the handle must outlive the watcher) and returns once the thread
	 * holds its abort mutex, named abortName. */
	static DeviceIoRet start(libusb_device_handle *handle, uint8_t endpoint,
				 const std::string &abortName,
				 std::unique_ptr<CCIDSlotWatcher> &watcher);
	/* Stops and joins the thread. */
	~CCIDSlotWatcher();
	CCIDSlotWatcher(const CCIDSlotWatcher &) = delete;
	CCIDSlotWatcher &operator=(const CCIDSlotWatcher &) = delete;

	/* False once the thread has left its loop (stopped, or the reader went
	 * away). */
	bool running() const { return m_running.load() != 0; }

private:
	CCIDSlotWatcher(libusb_device_handle *handle, uint8_t endpoint);

	static int CCID_Inner_InterruptThread(void *self);
	void run();
	void stop();
	/* One read of up to 128 bytes with a 50 ms time-out; gone is set when
	 * the reader no longer answers at all. */
	DeviceIoRet CCID_Inner_recv_interrupt(uint8_t *buffer, size_t &received, bool &gone);
	static void report(unsigned slot, bool present);

	libusb_device_handle *const m_handle;
	const uint8_t m_endpoint;
	CCIDNamedMutex m_abortMutex;
	CommUtil_ThreadHandle m_thread = nullptr;
	/* Written by one side, polled by the other. */
	std::atomic<uint8_t> m_stop{ 0 };
	std::atomic<uint8_t> m_running{ 0 };
	/* Set by the thread once it holds the abort mutex (or gave up). */
	std::atomic<uint8_t> m_started{ 0 };
	CommUtilRet m_startResult = COMMUTIL_OK;
};

} /* namespace ccid */
} /* namespace cosapi */

#endif
