/* Process-wide registry of named recursive mutexes. */
#ifndef COSAPI_COMMUTIL_COMMMUTEX_H
#define COSAPI_COMMUTIL_COMMMUTEX_H

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "COSAPI/DeviceIo/CommUtility/CommUtilRet.h"

struct CommMutexRecord {
	char name[4096];
	pthread_mutex_t mutex;
	pthread_mutexattr_t attributes;
	int64_t count;                /* creations sharing the record */
	std::atomic<int64_t> users;   /* lock levels held plus threads waiting */
};

class CommMutex
{
public:
	static constexpr size_t kMaxNameLength = 4095;

	static CommMutex *getInstance();

	CommUtilRet create(const char *name, void **handle);
	CommUtilRet destroy(void *handle);
	CommUtilRet lock(void *handle);
	CommUtilRet unlock(void *handle);

	/* Timing helpers kept with the registry. */
	static int sleep(int milliseconds);
	static uint64_t getTickCount();
	static int sleepBusy(uint64_t microseconds);

private:
	CommMutex() = default;
	/* Never destroyed: handles may be locked or destroyed from exit
	 * handlers and static destructors of any order, so the registry and its
	 * records outlive them all and stay reachable from s_instance. */
	~CommMutex() = delete;
	CommMutex(const CommMutex &) = delete;
	CommMutex &operator=(const CommMutex &) = delete;

	static std::mutex m_contextMutex;
	static std::atomic<CommMutex *> s_instance;

	std::map<std::string, CommMutexRecord *> names_;
};

#endif
