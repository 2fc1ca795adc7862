/*
 * A background thread reads slot-change notifications from the reader's interrupt IN endpoint and
 * prints each change. start and stop coordinate with it through three atomic flags and a named
 * abort mutex that the thread holds while it runs. stop raises m_stop and then takes the mutex,
 * which the thread gives up at its next check between reads. stop then waits for m_running to
 * drop.
 */
#include "COSAPI/DeviceIo/CCIDSlotWatcher.h"

#include <cstdio>
#include <new>

#include "COSAPI/DeviceIo/CCID.h"
#include "COSAPI/DeviceIo/CCIDMessage.h"
#include "COSAPI/DeviceIo/CCIDWire.h"
#include "COSAPI/DeviceIo/DEVComm.h"

namespace cosapi {
namespace ccid {

DeviceIoRet CCIDSlotWatcher::start(libusb_device_handle *handle, uint8_t endpoint,
				   const std::string &abortName,
				   std::unique_ptr<CCIDSlotWatcher> &watcher)
{
	// The endpoint address must have its direction bit set to IN.
	if (!handle || !(endpoint & LIBUSB_ENDPOINT_IN))
		return DEVIO_ARGUMENTBAD;
	std::unique_ptr<CCIDSlotWatcher> made(new (std::nothrow) CCIDSlotWatcher(handle, endpoint));
	if (!made)
		return DEVIO_HOST_MEMORY;
	CommUtilRet rc = made->m_abortMutex.init(abortName);
	if (rc != COMMUTIL_OK)
		return DEVComm_CommUtilRetConvert(rc);

	// Set before the thread exists so a stop right after start finds it running.
	made->m_stop.store(0);
	made->m_running.store(1);
	rc = CommUtil_Thread_Create(&CCIDSlotWatcher::CCID_Inner_InterruptThread, made.get(),
				    &made->m_thread);
	if (rc != COMMUTIL_OK) {
		made->m_running.store(0);
		// Cleared so stop has no thread to terminate.
		made->m_thread = nullptr;
		return DEVComm_CommUtilRetConvert(rc);
	}
	/* A stop request that came before the thread holds the abort mutex
	 * would go unseen: wait for it. */
	while (!made->m_started.load())
		(void)CommUtil_Sleep(kPollMs);
	// A failed lock in run has already cleared m_running. Returning here destroys made, whose stop
	// then only terminates the thread.
	if (made->m_startResult != COMMUTIL_OK)
		return DEVComm_CommUtilRetConvert(made->m_startResult);
	watcher = std::move(made);
	return DEVIO_OK;
}

CCIDSlotWatcher::CCIDSlotWatcher(libusb_device_handle *handle, uint8_t endpoint)
	: m_handle(handle), m_endpoint(endpoint)
{
}

CCIDSlotWatcher::~CCIDSlotWatcher()
{
	stop();
}

void CCIDSlotWatcher::stop()
{
	if (m_running.load()) {
		m_stop.store(1);
		/* The thread gives the mutex up at its next check, after at most
		 * one interrupt read: taking it means the request was seen. */
		const CommUtilRet locked = m_abortMutex.lock();
		// Cleared while holding the mutex, which frees the thread from its wait loop. It then
		// retakes the mutex once it is unlocked below.
		m_stop.store(0);
		if (locked == COMMUTIL_OK)
			(void)m_abortMutex.unlock();
		while (m_running.load())
			(void)CommUtil_Sleep(kPollMs);
	}
	// Also reached when the thread ended on its own after an unplug or a failed lock.
	if (m_thread) {
		(void)CommUtil_Thread_Terminate(m_thread);
		m_thread = nullptr;
	}
}

int CCIDSlotWatcher::CCID_Inner_InterruptThread(void *self)
{
	static_cast<CCIDSlotWatcher *>(self)->run();
	return 0;
}

void CCIDSlotWatcher::run()
{
	m_startResult = m_abortMutex.lock();
	if (m_startResult != COMMUTIL_OK) {
		m_running.store(0);
		m_started.store(1);
		return;
	}
	m_started.store(1);

	uint8_t buffer[kInterruptSize];
	for (;;) {
		// Checked only between reads, so stop waits at most one kInterruptTimeoutMs read for the
		// mutex.
		if (m_stop.load()) {
			(void)m_abortMutex.unlock();
			while (m_stop.load())
				(void)CommUtil_Sleep(kPollMs);
			(void)m_abortMutex.lock();
			m_running.store(0);
			(void)m_abortMutex.unlock();
			return;
		}
		size_t received = 0;
		bool gone = false;
		const DeviceIoRet rc = CCID_Inner_recv_interrupt(buffer, received, gone);
		if (gone) {
			/* Unplugged: nothing more will come. */
			m_running.store(0);
			(void)m_abortMutex.unlock();
			return;
		}
		// A time-out only means no change arrived within kInterruptTimeoutMs. Looping back gives
		// the stop check its turn.
		if (rc == DEVIO_TIMEOUT)
			continue;
		if (rc != DEVIO_OK) {
			/* An endpoint that fails at once would make this loop spin. */
			(void)CommUtil_Sleep(kPollMs);
			continue;
		}
		(void)CCID_Inner_DecodeSlotChange(buffer, received, &CCIDSlotWatcher::report);
	}
}

DeviceIoRet CCIDSlotWatcher::CCID_Inner_recv_interrupt(uint8_t *buffer, size_t &received,
							bool &gone)
{
	int moved = 0;
	const int rc = libusb_interrupt_transfer(m_handle, m_endpoint, buffer,
						 static_cast<int>(kInterruptSize), &moved,
						 kInterruptTimeoutMs);
	received = moved > 0 ? static_cast<size_t>(moved) : 0;
	const DeviceIoRet result = CCID_Inner_Ret_Libusb2DeviceIo(rc);
	// An unplug shows up either as NO_DEVICE or as any error that maps to COMMUNICATE_FAIL, and
	// both end the thread.
	gone = result == DEVIO_COMMUNICATE_FAIL || rc == LIBUSB_ERROR_NO_DEVICE;
	return result;
}

void CCIDSlotWatcher::report(unsigned slot, bool present)
{
	std::printf(present ? "slot %d connected\n" : "slot %d disconnected\n",
		    static_cast<int>(slot));
	// Flushed so each line appears at once even when stdout is a pipe.
	std::fflush(stdout);
}

} /* namespace ccid */
} /* namespace cosapi */
