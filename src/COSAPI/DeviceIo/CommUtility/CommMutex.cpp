/*
 * Keeps one process-wide, never-freed registry that maps names to records, each holding a
 * process-shared recursive pthread mutex, a creation count and a users count. create hands back
 * the existing record for a known name and raises its count; otherwise it builds, initialises and
 * registers a new one. destroy lowers the count and frees the record only when no thread holds or
 * waits for its mutex. lock and unlock raise and lower users around the pthread calls so that
 * destroy can see them, and the C functions at the end all go through the single instance.
 */
#include "COSAPI/DeviceIo/CommUtility/CommMutex.h"

#include <sys/select.h>

#include <cstring>
#include <new>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/CommUtility/Seams.h"

std::mutex CommMutex::m_contextMutex;
std::atomic<CommMutex *> CommMutex::s_instance{ nullptr };

// Double-checked creation: the acquire load skips the lock once the instance is published, and the
// relaxed reload under m_contextMutex stops two first callers from both allocating one.
CommMutex *CommMutex::getInstance()
{
	CommMutex *instance = s_instance.load(std::memory_order_acquire);
	if (instance)
		return instance;
	std::lock_guard<std::mutex> guard(m_contextMutex);
	instance = s_instance.load(std::memory_order_relaxed);
	if (!instance) {
		instance = new CommMutex();
		s_instance.store(instance, std::memory_order_release);
	}
	return instance;
}

CommUtilRet CommMutex::create(const char *name, void **handle)
{
	// Names over 4095 characters are refused so that the copy and its NUL fit the record's
	// 4096-byte name field.
	if (!handle || !name || std::strlen(name) > kMaxNameLength)
		return COMMUTIL_ARGUMENTBAD;

	std::lock_guard<std::mutex> guard(m_contextMutex);
	auto it = names_.find(name);
	if (it != names_.end()) {
		// Creating a known name returns the same handle and counts it, so two creations of one
		// name need two destroys before the record can go.
		it->second->count++;
		*handle = it->second;
		return COMMUTIL_OK;
	}

	// The nothrow allocation turns an out-of-memory case into HOST_MEMORY instead of an exception.
	void *raw = ::operator new(sizeof(CommMutexRecord), std::nothrow);
	if (!raw)
		return COMMUTIL_HOST_MEMORY;
	CommMutexRecord *record = new (raw) CommMutexRecord();

	bool attrReady = pthread_mutexattr_init(&record->attributes) == 0;
	bool ok = attrReady &&
		  pthread_mutexattr_setpshared(&record->attributes, PTHREAD_PROCESS_SHARED) == 0 &&
		  pthread_mutexattr_settype(&record->attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
		  pthread_mutex_init(&record->mutex, &record->attributes) == 0;
	// Only the attributes are torn down here: mutex initialisation is the last step, so on any
	// failure no mutex exists yet.
	if (!ok) {
		if (attrReady)
			pthread_mutexattr_destroy(&record->attributes);
		record->~CommMutexRecord();
		::operator delete(record);
		return COMMUTIL_MUTEX_CREATE_FAIL;
	}

	std::memcpy(record->name, name, std::strlen(name) + 1);
	record->count = 1;
	names_.emplace(record->name, record);
	*handle = record;
	return COMMUTIL_OK;
}

CommUtilRet CommMutex::destroy(void *handle)
{
	if (!handle)
		return COMMUTIL_ARGUMENTBAD;
	CommMutexRecord *record = static_cast<CommMutexRecord *>(handle);

	std::lock_guard<std::mutex> guard(m_contextMutex);
	// Example: a record created twice has count 2; the first destroy leaves 1 and returns OK, the
	// second reaches 0 and tries to free it. After a refused free the count stays 0, so a retry
	// skips the decrement.
	if (record->count > 0) {
		record->count--;
		if (record->count > 0)
			return COMMUTIL_OK;
	}

	/* A mutex that is held, or that a thread is waiting for, cannot go
	 * (and is never handed to pthread_mutex_destroy in that state):
	 * the record stays registered with its count at 0 and a later destroy
	 * tries again. The attributes go only with the mutex, so they are
	 * destroyed exactly once. */
	if (record->users.load() != 0 || pthread_mutex_destroy(&record->mutex) != 0)
		return COMMUTIL_MUTEX_DESTROY_FAIL;
	pthread_mutexattr_destroy(&record->attributes);

	names_.erase(record->name);
	record->~CommMutexRecord();
	::operator delete(record);
	return COMMUTIL_OK;
}

CommUtilRet CommMutex::lock(void *handle)
{
	if (!handle)
		return COMMUTIL_ARGUMENTBAD;
	CommMutexRecord *record = static_cast<CommMutexRecord *>(handle);
	/* Counted before waiting, so that destroy never frees a mutex that a
	 * thread holds or is about to get. */
	record->users.fetch_add(1);
	// A failed lock gives back the users count taken before waiting.
	if (pthread_mutex_lock(&record->mutex) != 0) {
		record->users.fetch_sub(1);
		return COMMUTIL_MUTEX_LOCK_FAIL;
	}
	return COMMUTIL_OK;
}

CommUtilRet CommMutex::unlock(void *handle)
{
	if (!handle)
		return COMMUTIL_ARGUMENTBAD;
	CommMutexRecord *record = static_cast<CommMutexRecord *>(handle);
	if (pthread_mutex_unlock(&record->mutex) != 0)
		return COMMUTIL_MUTEX_UNLOCK_FAIL;
	// users drops only after a successful unlock, so a failed unlock keeps the level counted and
	// destroy keeps refusing.
	record->users.fetch_sub(1);
	return COMMUTIL_OK;
}

int CommMutex::sleep(int milliseconds)
{
	CommUtil_Sleep(milliseconds);
	return 0;
}

uint64_t CommMutex::getTickCount()
{
	return CommUtil_GetTickCount();
}

int CommMutex::sleepBusy(uint64_t microseconds)
{
	if (microseconds)
		cosapi::seam::clock().sleepUs(microseconds);
	return 0;
}

extern "C" {

CommUtilRet CommUtil_Mutex_Init(const char *name, CommUtil_MutexHandle *handle)
{
	return CommMutex::getInstance()->create(name, handle);
}

CommUtilRet CommUtil_Mutex_Destroy(CommUtil_MutexHandle handle)
{
	return CommMutex::getInstance()->destroy(handle);
}

CommUtilRet CommUtil_Mutex_Lock(CommUtil_MutexHandle handle)
{
	return CommMutex::getInstance()->lock(handle);
}

CommUtilRet CommUtil_Mutex_Unlock(CommUtil_MutexHandle handle)
{
	return CommMutex::getInstance()->unlock(handle);
}

} /* extern "C" */
