/*
 * Binds the match-on-host profile to the raw-command base and declares no device information.
 */
#include "COSAPI/DeviceAPI/DevAPI_SerialMOHFPModulePure.h"

DevAPI_SerialMOHFPModulePure::DevAPI_SerialMOHFPModulePure(BaseAPIEx_SerialFPModule *transport)
	: SerialFPModuleCommandAPI(transport, SerialFPModuleProfile::moh())
{
}

DevAPI_SerialMOHFPModulePure::~DevAPI_SerialMOHFPModulePure() = default;

COSRet DevAPI_SerialMOHFPModulePure::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = 0;
	return COS_OK;
}

// Rejects every query without checking arguments or touching the transport, matching the empty
// mask above.
COSRet DevAPI_SerialMOHFPModulePure::getDeviceInfo(void *, void *, uint32_t, _COSAPI_DevInfo *)
{
	return COS_NOT_SUPPORTED;
}
