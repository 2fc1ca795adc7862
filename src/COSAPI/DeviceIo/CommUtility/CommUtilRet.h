/* Result space of the utility layer (mutexes, threads, hex, logging, crypto).
 * It has no names of its own; these identifiers only label the values. */
#ifndef COSAPI_COMMUTIL_COMMUTILRET_H
#define COSAPI_COMMUTIL_COMMUTILRET_H

#include <stdint.h>

typedef uint32_t CommUtilRet;

#define COMMUTIL_OK                   0x00000000u
#define COMMUTIL_FAIL                 0x80000001u /* formatting failed, key recovery failed */
#define COMMUTIL_ARGUMENTBAD          0x80000002u
#define COMMUTIL_MUTEX_CREATE_FAIL    0x80000003u
#define COMMUTIL_MUTEX_DESTROY_FAIL   0x80000004u
#define COMMUTIL_MUTEX_UNLOCK_FAIL    0x80000008u
#define COMMUTIL_CURVE_UNSUPPORTED    0x80000009u
#define COMMUTIL_HOST_MEMORY          0x8000000Au
#define COMMUTIL_BUFFER_TOO_SMALL     0x8000000Bu
#define COMMUTIL_CRYPTO_INIT_FAIL     0x8000000Cu /* object not created or initialised */
#define COMMUTIL_CRYPTO_FINAL_FAIL    0x8000000Du /* final or sign step failed */
#define COMMUTIL_CRYPTO_UPDATE_FAIL   0x8000000Eu /* update/operation failed, or signature bad */
#define COMMUTIL_MUTEX_LOCK_FAIL      0x80000012u

#endif
