/*
 * Binds the match-on-chip profile to the loader-switch command base and declares no device
 * information.
 */
#include "COSAPI/DeviceAPI/DevAPI_SerialMOCFPModulePure.h"

DevAPI_SerialMOCFPModulePure::DevAPI_SerialMOCFPModulePure(BaseAPIEx_SerialFPModule *transport)
	: SerialFPModuleLoaderSwitch(transport, SerialFPModuleProfile::moc())
{
}

DevAPI_SerialMOCFPModulePure::~DevAPI_SerialMOCFPModulePure() = default;

COSRet DevAPI_SerialMOCFPModulePure::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = 0;
	return COS_OK;
}

// Rejects every query without checking its arguments or doing any I/O, which matches the empty
// mask above.
COSRet DevAPI_SerialMOCFPModulePure::getDeviceInfo(void *, void *, uint32_t, _COSAPI_DevInfo *)
{
	return COS_NOT_SUPPORTED;
}
