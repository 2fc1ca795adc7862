/* Conversion the transports apply to the results of utility calls. */
#ifndef COSAPI_DEVICEIO_DEVCOMM_H
#define COSAPI_DEVICEIO_DEVCOMM_H

#include "COSAPI/DeviceIo/DeviceIoRet.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilRet.h"

#ifdef __cplusplus
extern "C" {
#endif

DeviceIoRet DEVComm_CommUtilRetConvert(CommUtilRet code);

#ifdef __cplusplus
}
#endif

#endif
