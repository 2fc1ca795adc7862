/*
 * Reports no device information and treats initdevice as an immediate success. The transport
 * argument is discarded, so no call here performs I/O.
 */
#include "COSAPI/DeviceAPI/DevAPI_USBMockSPI.h"

DevAPI_USBMockSPI::DevAPI_USBMockSPI(BaseAPIEx_USBMockSPI *)
{
}

DevAPI_USBMockSPI::~DevAPI_USBMockSPI() = default;

COSRet DevAPI_USBMockSPI::getSupportedDevInfo(uint32_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI_USBMockSPI::getDeviceInfo(void *, void *, uint32_t, _COSAPI_DevInfo *)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI_USBMockSPI::initdevice(void *, void *, const unsigned char *, size_t)
{
	return COS_OK;
}
