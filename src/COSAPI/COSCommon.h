/* Names of the library's result codes, conversions between the result
 * spaces, and the entry/exit trace points. */
#ifndef COSAPI_COSCOMMON_H
#define COSAPI_COSCOMMON_H

#include "COSAPI/COSRet.h"
#include "COSAPI/DeviceIo/DeviceIoRet.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilRet.h"

#ifdef __cplusplus
extern "C" {
#endif

const char *COSCommon_GetCOSReturnString(COSRet code);
const char *COSCommon_GetDeviceReturnString(DeviceIoRet code);
COSRet COSCommon_DeviceIoRetConvert(DeviceIoRet code);
COSRet COSCommon_CommUtilRetConvert(CommUtilRet code);
COSRet COSCommon_EntryStub(const char *unit, const char *function, int line);
COSRet COSCommon_ExitStub(const char *unit, const char *function, int line);

#ifdef __cplusplus
}
#endif

#endif
