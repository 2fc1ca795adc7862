/* The utility layer's plain functions: syslog logging, ids, hex and byte
 * helpers, time, named recursive mutexes and the thread wrapper. */
#ifndef COSAPI_COMMUTIL_COMMUTIL_H
#define COSAPI_COMMUTIL_COMMUTIL_H

#include <stddef.h>
#include <stdint.h>

#include "COSAPI/DeviceIo/CommUtility/CommUtilRet.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Logging: one syslog message per call, "%s:%d:%s: %s" with file, line,
 * function and the message; the identity defaults to "korvenith". Levels
 * 0..5 map to critical, error, warning, info, debug, debug. */
CommUtilRet CommUtil_RecLog(const char *ident, unsigned int level, const char *file,
			    const char *function, int line, const char *format, ...)
	__attribute__((format(printf, 6, 7)));
CommUtilRet CommUtil_RecData(const char *ident, unsigned int level, const char *file,
			     const char *function, int line, const char *label,
			     const unsigned char *data, size_t count);

int CommUtil_GetTID(void);
int CommUtil_GetPID(void);

CommUtilRet CommUtil_String2Hex(const char *text, unsigned char *out, size_t *len);
CommUtilRet CommUtil_Hex2String(const unsigned char *data, size_t count, char *text,
				size_t *len, unsigned char upper);
CommUtilRet CommUtil_TrimString(char *text);

CommUtilRet CommUtil_Sleep(int milliseconds);
uint64_t CommUtil_GetTickCount(void);
int CommUtil_IsLittleEndian(void);
void CommUtil_ReverseData(unsigned char *data, size_t len);
CommUtilRet CommUtil_XorData(const unsigned char *a, size_t aLen, const unsigned char *b,
			     size_t bLen, unsigned char *out, size_t *outLen);

/* Trace points of the utility layer: they print nothing and only refuse a
 * null unit or function text (ARGUMENTBAD). */
CommUtilRet CommUtil_Inner_EntryStub(const char *unit, const char *function, int line);
CommUtilRet CommUtil_Inner_ExitStub(const char *unit, const char *function, int line);

/* Named recursive mutexes, shared by name across the process. Every Init
 * is matched by one Destroy. */
typedef void *CommUtil_MutexHandle;
CommUtilRet CommUtil_Mutex_Init(const char *name, CommUtil_MutexHandle *handle);
CommUtilRet CommUtil_Mutex_Destroy(CommUtil_MutexHandle handle);
CommUtilRet CommUtil_Mutex_Lock(CommUtil_MutexHandle handle);
CommUtilRet CommUtil_Mutex_Unlock(CommUtil_MutexHandle handle);

/* Joinable worker threads; Join and Terminate both wait for the body and
 * free the handle. */
typedef void *CommUtil_ThreadHandle;
typedef int (*CommUtil_ThreadFunc)(void *argument);
CommUtilRet CommUtil_Thread_Create(CommUtil_ThreadFunc function, void *argument,
				   CommUtil_ThreadHandle *handle);
CommUtilRet CommUtil_Thread_Join(CommUtil_ThreadHandle handle);
CommUtilRet CommUtil_Thread_Terminate(CommUtil_ThreadHandle handle);

#ifdef __cplusplus
}
#endif

#endif
