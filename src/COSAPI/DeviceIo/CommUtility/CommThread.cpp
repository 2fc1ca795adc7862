/*
 * Runs library worker threads on POSIX threads: a heap record holding the body, its argument, the
 * thread id and a started flag serves as the handle. invoke starts a joinable thread whose
 * trampoline calls the int-returning body; join and terminate both wait for that thread and then
 * free the record, so each handle can be used once.
 */
#include "COSAPI/DeviceIo/CommUtility/CommThread.h"

#include <new>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

namespace {

// The body's int result is dropped; pthread always receives null.
void *invokeThread(void *argument)
{
	CommThreadRecord *record = static_cast<CommThreadRecord *>(argument);
	if (record && record->function)
		(void)record->function(record->argument);
	return nullptr;
}

} /* namespace */

int CommThread::createThread(void *(*entry)(void *), void *argument, int detached, pthread_t *id)
{
	// Only a detached thread needs an attribute object, and it is destroyed whether or not
	// creation worked.
	if (!detached)
		return pthread_create(id, nullptr, entry, argument);

	pthread_attr_t attr;
	int rc = pthread_attr_init(&attr);
	if (rc != 0)
		return rc;
	rc = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
	if (rc == 0)
		rc = pthread_create(id, &attr, entry, argument);
	pthread_attr_destroy(&attr);
	return rc;
}

int CommThread::joinThread(pthread_t id)
{
	return pthread_join(id, nullptr);
}

int CommThread::terminateThread(pthread_t id, int cancel)
{
	// With cancel 0 this is a plain join.
	if (cancel)
		pthread_cancel(id);
	return joinThread(id);
}

CommUtilRet CommThread::invoke(int (*function)(void *), void *argument, void **handle)
{
	if (!handle || !function)
		return COMMUTIL_ARGUMENTBAD;
	// The record is built before the thread because pthread_create writes the id into it and the
	// trampoline reads it, so it must live until join or terminate.
	CommThreadRecord *record = new (std::nothrow) CommThreadRecord{ function, argument, {}, false };
	if (!record)
		return COMMUTIL_HOST_MEMORY;
	/* The handle is only handed out once the thread really runs. */
	if (createThread(invokeThread, record, 0, &record->thread) != 0) {
		delete record;
		return COMMUTIL_FAIL;
	}
	record->started = true;
	*handle = record;
	return COMMUTIL_OK;
}

CommUtilRet CommThread::join(void *handle)
{
	if (!handle)
		return COMMUTIL_ARGUMENTBAD;
	CommThreadRecord *record = static_cast<CommThreadRecord *>(handle);
	if (record->started)
		joinThread(record->thread);
	delete record;
	return COMMUTIL_OK;
}

CommUtilRet CommThread::terminate(void *handle)
{
	if (!handle)
		return COMMUTIL_ARGUMENTBAD;
	CommThreadRecord *record = static_cast<CommThreadRecord *>(handle);
	/* No cancellation: the body must end by itself; we only wait. */
	if (record->started)
		terminateThread(record->thread, 0);
	delete record;
	return COMMUTIL_OK;
}

extern "C" {

CommUtilRet CommUtil_Thread_Create(CommUtil_ThreadFunc function, void *argument,
				   CommUtil_ThreadHandle *handle)
{
	return CommThread::invoke(function, argument, handle);
}

CommUtilRet CommUtil_Thread_Join(CommUtil_ThreadHandle handle)
{
	return CommThread::join(handle);
}

CommUtilRet CommUtil_Thread_Terminate(CommUtil_ThreadHandle handle)
{
	return CommThread::terminate(handle);
}

} /* extern "C" */
