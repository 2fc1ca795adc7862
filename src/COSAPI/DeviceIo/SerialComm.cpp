#include "COSAPI/DeviceIo/SerialComm.h"

/* Placeholder until the serial transport lands. */
extern "C" {

DeviceIoRet SerialComm_EnumDevice_Ex(void *, char *, size_t *length, size_t *count)
{
	if (!length || !count)
		return DEVIO_ARGUMENTBAD;
	*length = 0;
	*count = 0;
	return DEVIO_OK;
}

DeviceIoRet SerialComm_Connect_Ex(const char *, _deviceContext *, void **)
{
	return DEVIO_CALL_NOT_SUPPORTED;
}

DeviceIoRet SerialComm_DisConnect_Ex(void *, _deviceContext *)
{
	return DEVIO_CALL_NOT_SUPPORTED;
}

DeviceIoRet SerialComm_SendCmd_Ex(void *, _deviceContext *, const unsigned char *, size_t,
				  unsigned char *, size_t *)
{
	return DEVIO_CALL_NOT_SUPPORTED;
}

DeviceIoRet SerialComm_Reset_Ex(void *, _deviceContext *, unsigned char *, size_t *)
{
	return DEVIO_CALL_NOT_SUPPORTED;
}

} /* extern "C" */
