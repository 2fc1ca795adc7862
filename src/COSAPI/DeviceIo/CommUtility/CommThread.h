/* Thin wrapper over POSIX threads for the library's worker threads. */
#ifndef COSAPI_COMMUTIL_COMMTHREAD_H
#define COSAPI_COMMUTIL_COMMTHREAD_H

#include <pthread.h>

#include "COSAPI/DeviceIo/CommUtility/CommUtilRet.h"

struct CommThreadRecord {
	int (*function)(void *);
	void *argument;
	pthread_t thread;
	bool started;
};

class CommThread
{
public:
	static CommUtilRet invoke(int (*function)(void *), void *argument, void **handle);
	static CommUtilRet join(void *handle);
	static CommUtilRet terminate(void *handle);

	/* Returns 0 and the id on success, else the pthread error. */
	static int createThread(void *(*entry)(void *), void *argument, int detached,
				pthread_t *id);
	static int joinThread(pthread_t id);
	static int terminateThread(pthread_t id, int cancel);
};

#endif
