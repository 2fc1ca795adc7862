#include "COSAPI/DeviceAPI/DevAPI_SerialMOCFPModulePure.h"

#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"

using namespace cosapi::fpdev;

DevAPI_SerialMOCFPModulePure::DevAPI_SerialMOCFPModulePure(BaseAPIEx_SerialFPModule *transport)
	: SerialFPModuleCommandAPI(transport, SerialFPModuleProfile::moc())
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

COSRet DevAPI_SerialMOCFPModulePure::getDeviceInfo(void *, void *, uint32_t, _COSAPI_DevInfo *)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI_SerialMOCFPModulePure::toLoader(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	const int mode = readToLoaderMode(args);
	va_end(args);
	return ops_.toLoader(handle, context, mode);
}

COSRet DevAPI_SerialMOCFPModulePure::fpModuleToLoader(void *handle, void *context)
{
	return ops_.fpModuleToLoader(handle, context);
}
