#include "COSAPI/DeviceIo/DEVComm.h"

extern "C" DeviceIoRet DEVComm_CommUtilRetConvert(CommUtilRet code)
{
	/* Narrower than the COSRet conversion: a failed lock (0x80000012) and
	 * the memory and buffer results are not carried over. */
	if (code == COMMUTIL_OK)
		return DEVIO_OK;
	if (code == COMMUTIL_ARGUMENTBAD)
		return DEVIO_ARGUMENTBAD;
	if (code >= 0x80000003u && code <= 0x80000008u)
		return DEVIO_MUTEX_ERROR;
	if (code == COMMUTIL_CURVE_UNSUPPORTED)
		return DEVIO_CALL_NOT_SUPPORTED;
	if (code >= 0x8000000Cu && code <= 0x8000000Eu)
		return DEVIO_CRYPTO_FAIL;
	return DEVIO_UNKOWN;
}
