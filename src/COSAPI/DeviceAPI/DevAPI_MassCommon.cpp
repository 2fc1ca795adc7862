/*
 * Mass-storage device API that reports an empty device-information mask and answers every
 * device-information request with COS_NOT_SUPPORTED; the transport is only stored.
 */
#include "COSAPI/DeviceAPI/DevAPI_MassCommon.h"

DevAPI_MassCommon::DevAPI_MassCommon(BaseAPIEx_HalboModule *transport) : transport_(transport)
{
}

DevAPI_MassCommon::~DevAPI_MassCommon() = default;

COSRet DevAPI_MassCommon::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = 0;
	return COS_OK;
}

COSRet DevAPI_MassCommon::getDeviceInfo(void *, void *, uint32_t, _COSAPI_DevInfo *)
{
	return COS_NOT_SUPPORTED;
}
