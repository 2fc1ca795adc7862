#include "COSAPI/DeviceIo/USBWBFLibusbDevice.h"

#include <climits>
#include <new>
#include <system_error>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "COSAPI/DeviceIo/DEVComm.h"
#include "COSAPI/DeviceIo/USBWBF.h"

using cosapi::usbwbf::ContextPtr;
using cosapi::usbwbf::DeviceEndpoints;
using cosapi::usbwbf::DeviceListPtr;
using cosapi::usbwbf::HandlePtr;
using cosapi::usbwbf::USBWBF_Inner_ComparePath;
using cosapi::usbwbf::USBWBF_Inner_claim_interface;
using cosapi::usbwbf::USBWBFLockTable;

DeviceIoRet USB_WBF_LIBUSB_DEVICE::open(const char *path,
					std::unique_ptr<USB_WBF_LIBUSB_DEVICE> &device)
{
	if (!path || !*path)
		return DEVIO_ARGUMENTBAD;

	libusb_context *rawContext = nullptr;
	int rc = libusb_init(&rawContext);
	if (rc != LIBUSB_SUCCESS)
		return USBWBF_Inner_Ret_Libusb2DeviceIo(rc);
	ContextPtr context(rawContext);
	libusb_device **rawList = nullptr;
	ssize_t devices = libusb_get_device_list(context.get(), &rawList);
	if (devices < 0)
		return DEVIO_ENUM_FAIL;
	DeviceListPtr list(rawList);

	for (ssize_t i = 0; i < devices; ++i) {
		DeviceEndpoints endpoints;
		if (USBWBF_Inner_ComparePath(rawList[i], path, endpoints) != DEVIO_OK)
			continue;
		libusb_device_handle *rawHandle = nullptr;
		rc = libusb_open(rawList[i], &rawHandle);
		if (rc == LIBUSB_ERROR_NOT_SUPPORTED)
			continue;
		if (rc != LIBUSB_SUCCESS)
			return USBWBF_Inner_Ret_Libusb2DeviceIo(rc);
		HandlePtr handle(rawHandle);

		std::unique_ptr<unsigned char[]> receive(new (std::nothrow) unsigned char[kReceiveSize]);
		if (!receive)
			return DEVIO_HOST_MEMORY;
		libusb_device *usbDevice = rawList[i];
		std::unique_ptr<USB_WBF_LIBUSB_DEVICE> made(new (std::nothrow) USB_WBF_LIBUSB_DEVICE(
			std::move(context), std::move(list), usbDevice, std::move(handle), path,
			endpoints, std::move(receive)));
		if (!made)
			return DEVIO_HOST_MEMORY;

		/* Give the device time to settle before its first command. */
		CommUtilRet slept = CommUtil_Sleep(kSettleMs);
		if (slept != COMMUTIL_OK)
			return DEVComm_CommUtilRetConvert(slept);
		/* A failed claim shows in the first transfer. */
		(void)USBWBF_Inner_claim_interface(made->m_handle.get(), endpoints.interfaceNumber);
		made->init_mutex();
		device = std::move(made);
		return DEVIO_OK;
	}
	return DEVIO_UNKOWN;
}

USB_WBF_LIBUSB_DEVICE::USB_WBF_LIBUSB_DEVICE(ContextPtr context, DeviceListPtr list,
					     libusb_device *device, HandlePtr handle,
					     const std::string &path,
					     const DeviceEndpoints &endpoints,
					     std::unique_ptr<unsigned char[]> receive)
	: m_context(std::move(context)), m_list(std::move(list)), m_device(device),
	  m_handle(std::move(handle)), m_path(path), m_endpoints(endpoints),
	  m_receive(std::move(receive))
{
}

USB_WBF_LIBUSB_DEVICE::~USB_WBF_LIBUSB_DEVICE()
{
	stopMonitor();
	if (m_writeMutex && m_readMutex)
		closeHandle();
	m_handle.reset();
	m_receive.reset();
	m_list.reset();
	m_context.reset();
	if (m_writeMutex)
		USBWBFLockTable::release(USBWBFLockTable::writeKey(m_path), m_writeMutex);
	if (m_readMutex)
		USBWBFLockTable::release(USBWBFLockTable::readKey(m_path), m_readMutex);
}

void USB_WBF_LIBUSB_DEVICE::init_mutex()
{
	m_writeMutex = USBWBFLockTable::acquire(USBWBFLockTable::writeKey(m_path));
	m_readMutex = USBWBFLockTable::acquire(USBWBFLockTable::readKey(m_path));
}

USB_WBF_LIBUSB_DEVICE::Exclusive USB_WBF_LIBUSB_DEVICE::lockExclusive()
{
	m_writeMutex->wantUrgently();
	m_readMutex->wantUrgently();
	Exclusive locks{ std::unique_lock<Mutex>(*m_writeMutex), std::unique_lock<Mutex>() };
	locks.read = std::unique_lock<Mutex>(*m_readMutex);
	m_readMutex->doneUrgently();
	m_writeMutex->doneUrgently();
	return locks;
}

void USB_WBF_LIBUSB_DEVICE::closeHandle()
{
	Exclusive locks = lockExclusive();
	m_handle.reset();
}

void USB_WBF_LIBUSB_DEVICE::touch()
{
	m_lastActivity.store(CommUtil_GetTickCount());
}

bool USB_WBF_LIBUSB_DEVICE::idleElapsed()
{
	const uint64_t now = CommUtil_GetTickCount();
	uint64_t last = m_lastActivity.load();
	/* A last use ahead of the clock (a command stamped after "now" was
	 * read, or a wall clock set back) is a use just now: the unsigned
	 * difference would wrap and close a handle about to be used. The
	 * idle time then counts from here, unless a command stamped again. */
	if (last > now) {
		m_lastActivity.compare_exchange_strong(last, now);
		return false;
	}
	return now - last >= m_idleMs.load();
}

void USB_WBF_LIBUSB_DEVICE::reopenIfClosed()
{
	std::lock_guard<Mutex> write(*m_writeMutex);
	reopenHoldingWrite();
}

void USB_WBF_LIBUSB_DEVICE::reopenHoldingWrite()
{
	/* The handle only changes with both mutexes held, so the write mutex
	 * alone is enough to look at it; a read in flight (which holds the read
	 * mutex) always has an open handle and is not waited for. */
	if (m_handle)
		return;
	std::lock_guard<Mutex> read(*m_readMutex);
	if (!m_handle)
		reopenLocked();
}

void USB_WBF_LIBUSB_DEVICE::reopenHoldingRead(std::unique_lock<Mutex> &read)
{
	if (m_handle)
		return;
	/* The write mutex comes first. */
	read.unlock();
	std::lock_guard<Mutex> write(*m_writeMutex);
	read.lock();
	if (!m_handle)
		reopenLocked();
}

void USB_WBF_LIBUSB_DEVICE::reopenLocked()
{
	libusb_device_handle *raw = nullptr;
	const int rc = libusb_open(m_device, &raw);
	if (rc != LIBUSB_SUCCESS) {
		/* Stays closed; transfers report why (a vanished device is a
		 * communication failure). */
		m_reopenResult = USBWBF_Inner_Ret_Libusb2DeviceIo(rc);
		return;
	}
	m_handle.reset(raw);
	(void)USBWBF_Inner_claim_interface(m_handle.get(), m_endpoints.interfaceNumber);
}

void USB_WBF_LIBUSB_DEVICE::closeAndReopen()
{
	Exclusive locks = lockExclusive();
	m_handle.reset();
	touch();
	(void)CommUtil_Sleep(kReopenPauseMs);
	reopenLocked();
}

DeviceIoRet USB_WBF_LIBUSB_DEVICE::startMonitor(uint64_t value)
{
	std::lock_guard<std::mutex> guard(m_monitorMutex);
	if (m_monitor)
		return DEVIO_OK; /* the first idle time stays */
	m_stop.store(false);
	const uint64_t *idle = reinterpret_cast<const uint64_t *>(static_cast<uintptr_t>(value));
	m_idleMs.store(idle ? *idle : kDefaultIdleMs);
	touch();
	try {
		m_monitor = std::make_unique<std::thread>(&USB_WBF_LIBUSB_DEVICE::autosuspend_monitor,
							  this);
	} catch (const std::system_error &) {
		return DEVIO_UNKOWN;
	}
	return DEVIO_OK;
}

void USB_WBF_LIBUSB_DEVICE::stopMonitor()
{
	std::lock_guard<std::mutex> guard(m_monitorMutex);
	if (!m_monitor)
		return;
	m_stop.store(true);
	if (m_monitor->joinable())
		m_monitor->join();
	m_monitor.reset();
}

void USB_WBF_LIBUSB_DEVICE::autosuspend_monitor()
{
	while (!m_stop.load()) {
		cosapi::seam::clock().sleepUs(kMonitorPollUs);
		if (m_stop.load())
			break;
		/* Never wait here: a transfer in flight means the device is busy,
		 * and holding the write mutex while waiting for a long read would
		 * stall the write that the read is waiting for. */
		std::unique_lock<Mutex> write(*m_writeMutex, std::try_to_lock);
		if (!write.owns_lock())
			continue;
		std::unique_lock<Mutex> read(*m_readMutex, std::try_to_lock);
		if (!read.owns_lock())
			continue;
		if (m_handle && idleElapsed())
			m_handle.reset();
	}
}

DeviceIoRet USB_WBF_LIBUSB_DEVICE::sendCmd(const _deviceContext *ctx, const unsigned char *input,
					   size_t inputLength, unsigned char *output,
					   size_t *outputLength)
{
	touch();
	/* 0: no time-out. It bounds each transfer (in time slices, so values
	 * beyond 32 bits are not cut short). */
	const uint64_t timeoutMs = (ctx && ctx->hasTimeout) ? ctx->timeout : 0;
	if (ctx && ctx->option == USBWBF_OPTION_AUTOSUSPEND) {
		reopenIfClosed();
		return startMonitor(ctx->value);
	}

	/* Each mode reopens a handle that the monitor closed within its own
	 * lock period, so the monitor cannot close it again before the
	 * transfer. */
	const uint32_t mode = ctx ? ctx->mode : 0;
	DeviceIoRet result;
	if (mode == DEVIO_MODE_WRITE_ONLY)
		result = writeOnly(input, inputLength, timeoutMs);
	else if (mode == DEVIO_MODE_READ_ONLY || mode == USBWBF_MODE_INTERRUPT_READ)
		result = readOnly(mode == USBWBF_MODE_INTERRUPT_READ, output, outputLength, timeoutMs);
	else
		result = writeThenRead(input, inputLength, output, outputLength, timeoutMs);
	touch();
	return result;
}

DeviceIoRet USB_WBF_LIBUSB_DEVICE::writeOnly(const unsigned char *input, size_t length,
					     uint64_t timeoutMs)
{
	std::lock_guard<Mutex> write(*m_writeMutex);
	reopenHoldingWrite();
	if (!input)
		return DEVIO_ARGUMENTBAD;
	DeviceIoRet result = DEVIO_OK;
	for (int pass = 0; pass < 2; ++pass) {
		bool aborted = false;
		result = writeWithRetry(input, length, timeoutMs, aborted);
		if (aborted || result != DEVIO_COMMUNICATE_FAIL || pass == 1)
			break;
		closeAndReopen();
	}
	return result;
}

DeviceIoRet USB_WBF_LIBUSB_DEVICE::readOnly(bool interrupt, unsigned char *output,
					    size_t *outputLength, uint64_t timeoutMs)
{
	std::unique_lock<Mutex> read(*m_readMutex);
	reopenHoldingRead(read);
	if (!outputLength || !output)
		return DEVIO_ARGUMENTBAD;
	bool aborted = false;
	DeviceIoRet result = interrupt ? sendcmd_interrupt_in(timeoutMs, aborted)
				       : sendcmd_in(timeoutMs, aborted);
	if (result == DEVIO_OK)
		return copyReply(output, outputLength);
	if (result == DEVIO_COMMUNICATE_FAIL && !aborted) {
		/* The write mutex comes first: let go of the read mutex. */
		read.unlock();
		closeAndReopen();
	}
	return result;
}

DeviceIoRet USB_WBF_LIBUSB_DEVICE::writeThenRead(const unsigned char *input, size_t length,
						 unsigned char *output, size_t *outputLength,
						 uint64_t timeoutMs)
{
	std::lock_guard<Mutex> write(*m_writeMutex);
	std::lock_guard<Mutex> read(*m_readMutex);
	if (!m_handle)
		reopenLocked();
	if (!outputLength || !output || !input)
		return DEVIO_ARGUMENTBAD;
	bool aborted = false;
	DeviceIoRet result = writeWithRetry(input, length, timeoutMs, aborted);
	if (result != DEVIO_OK)
		return result;
	result = sendcmd_in(timeoutMs, aborted);
	if (result != DEVIO_OK)
		return result;
	return copyReply(output, outputLength);
}

DeviceIoRet USB_WBF_LIBUSB_DEVICE::writeWithRetry(const unsigned char *input, size_t length,
						  uint64_t timeoutMs, bool &aborted)
{
	DeviceIoRet result = sendcmd_out(input, length, timeoutMs, aborted);
	if (!aborted && (result == DEVIO_COMMUNICATE_FAIL || result == DEVIO_TIMEOUT)) {
		(void)USBWBF_Inner_claim_interface(m_handle.get(), m_endpoints.interfaceNumber);
		result = sendcmd_out(input, length, timeoutMs, aborted);
	}
	return result;
}

DeviceIoRet USB_WBF_LIBUSB_DEVICE::sendcmd_out(const unsigned char *input, size_t length,
					       uint64_t timeoutMs, bool &aborted)
{
	if (!input)
		return DEVIO_ARGUMENTBAD;
	size_t sent = 0;
	/* libusb takes a mutable buffer for both directions; OUT only reads it. */
	return transfer(m_endpoints.bulkOut, false, const_cast<unsigned char *>(input), length, sent,
			timeoutMs, aborted);
}

DeviceIoRet USB_WBF_LIBUSB_DEVICE::sendcmd_in(uint64_t timeoutMs, bool &aborted)
{
	m_receiveLength = kReceiveSize;
	size_t received = 0;
	DeviceIoRet result = transfer(m_endpoints.bulkIn, false, m_receive.get(), kReceiveSize,
				      received, timeoutMs, aborted);
	m_receiveLength = received;
	return result;
}

DeviceIoRet USB_WBF_LIBUSB_DEVICE::sendcmd_interrupt_in(uint64_t timeoutMs, bool &aborted)
{
	m_receiveLength = kReceiveSize;
	if (m_endpoints.interruptIn != cosapi::usbwbf::kInterruptInEndpoint) {
		m_receiveLength = 0;
		return DEVIO_OK;
	}
	size_t received = 0;
	DeviceIoRet result = transfer(m_endpoints.interruptIn, true, m_receive.get(), kReceiveSize,
				      received, timeoutMs, aborted);
	m_receiveLength = received;
	return result;
}

DeviceIoRet USB_WBF_LIBUSB_DEVICE::transfer(uint8_t endpoint, bool interrupt, unsigned char *data,
					    size_t length, size_t &transferred, uint64_t timeoutMs,
					    bool &aborted)
{
	transferred = 0;
	aborted = false;
	if (!data && length)
		return DEVIO_ARGUMENTBAD;
	libusb_device_handle *handle = m_handle.get();
	if (!handle)
		return m_reopenResult;

	/* The time-out (0: none) is spent in slices; between slices the
	 * transfer gives up if a thread waits to close or reopen the device.
	 * A slice that ends with part of the data continues where it stopped,
	 * so the slices together act as one transfer. */
	const bool in = (endpoint & LIBUSB_ENDPOINT_IN) != 0;
	const Mutex &holder = in ? *m_readMutex : *m_writeMutex;
	uint64_t left = timeoutMs;
	for (;;) {
		const unsigned slice = (timeoutMs == 0 || left > kTransferSliceMs)
					       ? kTransferSliceMs
					       : static_cast<unsigned>(left);
		const size_t rest = length - transferred;
		const int chunk = rest > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(rest);
		int moved = 0;
		const int rc = interrupt ? libusb_interrupt_transfer(handle, endpoint, data + transferred,
								     chunk, &moved, slice)
					 : libusb_bulk_transfer(handle, endpoint, data + transferred,
								chunk, &moved, slice);
		if (moved > 0)
			transferred += static_cast<size_t>(moved);
		if (rc == LIBUSB_SUCCESS) {
			if (!in && transferred < length)
				continue;
			return DEVIO_OK;
		}
		if (rc != LIBUSB_ERROR_TIMEOUT)
			return USBWBF_Inner_Ret_Libusb2DeviceIo(rc);
		if (timeoutMs) {
			left -= slice;
			if (left == 0)
				return DEVIO_TIMEOUT;
		}
		if (holder.wantedUrgently()) {
			aborted = true;
			return DEVIO_COMMUNICATE_FAIL;
		}
	}
}

DeviceIoRet USB_WBF_LIBUSB_DEVICE::copyReply(unsigned char *output, size_t *outputLength)
{
	cosapi::ByteWriter writer(output, *outputLength);
	if (!writer.bytes(m_receive.get(), m_receiveLength)) {
		*outputLength = m_receiveLength;
		return DEVIO_BUFFER_TOO_SMALL;
	}
	*outputLength = m_receiveLength;
	return DEVIO_OK;
}
