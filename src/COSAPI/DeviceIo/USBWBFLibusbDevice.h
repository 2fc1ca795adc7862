/* One open vendor-class USB device: its own libusb context, the handle, the
 * endpoints of its vendor-class interface, the receive buffer, the path's
 * shared write/read mutex pair and the optional autosuspend monitor that
 * closes the idle handle (the next command reopens it). */
#ifndef COSAPI_DEVICEIO_USBWBFLIBUSBDEVICE_H
#define COSAPI_DEVICEIO_USBWBFLIBUSBDEVICE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/DeviceIo/USBWBFInner.h"
#include "COSAPI/DeviceIo/USBWBFLibusb.h"
#include "COSAPI/DeviceIo/USBWBFLockTable.h"

class USB_WBF_LIBUSB_DEVICE
{
public:
	using Mutex = cosapi::usbwbf::USBWBFLockTable::Mutex;

	static constexpr size_t kReceiveSize = 102400;
	static constexpr uint64_t kMonitorPollUs = 200000;
	static constexpr uint64_t kDefaultIdleMs = 300;
	/* Transfers wait in slices of this length, so that a transfer without
	 * a time-out still notices a thread that must close the device. */
	static constexpr unsigned kTransferSliceMs = 100;
	static constexpr int kSettleMs = 100;
	static constexpr int kReopenPauseMs = 32;

	/* Connect: opens the device whose path ("%04x:%04x:%02x") is given. */
	static DeviceIoRet open(const char *path, std::unique_ptr<USB_WBF_LIBUSB_DEVICE> &device);
	~USB_WBF_LIBUSB_DEVICE();
	USB_WBF_LIBUSB_DEVICE(const USB_WBF_LIBUSB_DEVICE &) = delete;
	USB_WBF_LIBUSB_DEVICE &operator=(const USB_WBF_LIBUSB_DEVICE &) = delete;

	DeviceIoRet sendCmd(const _deviceContext *ctx, const unsigned char *input, size_t inputLength,
			    unsigned char *output, size_t *outputLength);
	/* Closes the handle under both mutexes (disconnect). */
	void closeHandle();

private:
	/* Both mutexes of the path, taken write first; transfers in flight on
	 * either are asked to give up. Released read first. */
	struct Exclusive {
		std::unique_lock<Mutex> write;
		std::unique_lock<Mutex> read;
	};

	USB_WBF_LIBUSB_DEVICE(cosapi::usbwbf::ContextPtr context,
			      cosapi::usbwbf::DeviceListPtr list, libusb_device *device,
			      cosapi::usbwbf::HandlePtr handle, const std::string &path,
			      const cosapi::usbwbf::DeviceEndpoints &endpoints,
			      std::unique_ptr<unsigned char[]> receive);

	void init_mutex();
	Exclusive lockExclusive();
	void touch();
	/* The monitor's check: idle for at least the idle time. */
	bool idleElapsed();
	void reopenIfClosed();
	void reopenHoldingWrite();
	void reopenHoldingRead(std::unique_lock<Mutex> &read);
	/* With both mutexes held: opens the device again and claims. */
	void reopenLocked();
	/* Close, pause, reopen, under both mutexes. */
	void closeAndReopen();
	DeviceIoRet startMonitor(uint64_t value);
	void stopMonitor();
	void autosuspend_monitor();

	DeviceIoRet writeOnly(const unsigned char *input, size_t length, uint64_t timeoutMs);
	DeviceIoRet readOnly(bool interrupt, unsigned char *output, size_t *outputLength,
			     uint64_t timeoutMs);
	DeviceIoRet writeThenRead(const unsigned char *input, size_t length, unsigned char *output,
				  size_t *outputLength, uint64_t timeoutMs);
	/* One write, and after COMMUNICATE_FAIL or TIMEOUT a fresh claim and one more. */
	DeviceIoRet writeWithRetry(const unsigned char *input, size_t length, uint64_t timeoutMs,
				   bool &aborted);
	DeviceIoRet sendcmd_out(const unsigned char *input, size_t length, uint64_t timeoutMs,
				bool &aborted);
	DeviceIoRet sendcmd_in(uint64_t timeoutMs, bool &aborted);
	DeviceIoRet sendcmd_interrupt_in(uint64_t timeoutMs, bool &aborted);
	DeviceIoRet transfer(uint8_t endpoint, bool interrupt, unsigned char *data, size_t length,
			     size_t &transferred, uint64_t timeoutMs, bool &aborted);
	DeviceIoRet copyReply(unsigned char *output, size_t *outputLength);

	cosapi::usbwbf::ContextPtr m_context;
	cosapi::usbwbf::DeviceListPtr m_list;
	libusb_device *m_device;
	/* Changed only with both mutexes held; used with either. */
	cosapi::usbwbf::HandlePtr m_handle;
	/* Why the handle is missing: the last failed reopen, converted. Same
	 * locking as the handle. */
	DeviceIoRet m_reopenResult = DEVIO_COMMUNICATE_FAIL;
	std::shared_ptr<Mutex> m_writeMutex;
	std::shared_ptr<Mutex> m_readMutex;
	const std::string m_path;
	const cosapi::usbwbf::DeviceEndpoints m_endpoints;
	/* Guarded by the read mutex. */
	std::unique_ptr<unsigned char[]> m_receive;
	size_t m_receiveLength = 0;

	std::mutex m_monitorMutex;
	std::unique_ptr<std::thread> m_monitor;
	std::atomic<uint64_t> m_idleMs{ 0 };
	/* Stamped by every send without the mutexes. */
	std::atomic<uint64_t> m_lastActivity{ 0 };
	std::atomic<bool> m_stop{ false };
};

#endif
