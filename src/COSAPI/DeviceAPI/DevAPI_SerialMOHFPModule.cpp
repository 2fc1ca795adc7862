/*
 * Layers device information on the match-on-host module. The constructor stores the module value
 * pair in ops_, and getDeviceInfo asks ops_ to fill the fields of the mask that
 * getSupportedDevInfo reports.
 */
#include "COSAPI/DeviceAPI/DevAPI_SerialMOHFPModule.h"

#include "COSAPI/DeviceAPI/SerialFPModuleDevCmd.h"

using namespace cosapi::fpdev;
using namespace cosapi::fpdev::serial;

DevAPI_SerialMOHFPModule::DevAPI_SerialMOHFPModule(BaseAPIEx_SerialFPModule *transport,
						   _COSAPI_COSTYPE costype)
	: SerialFPModuleLoaderSwitch(transport, costype)
{
	// Done in the constructor so the values are in ops_ before any device-information call.
	ops_.setModuleValues(kMohModuleValueA, kMohModuleValueB);
}

/* The transport may already be gone: nothing here touches it. */
DevAPI_SerialMOHFPModule::~DevAPI_SerialMOHFPModule() = default;

COSRet DevAPI_SerialMOHFPModule::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = kSupportedDevInfo;
	return COS_OK;
}

COSRet DevAPI_SerialMOHFPModule::getDeviceInfo(void *handle, void *context, uint32_t flags,
					       _COSAPI_DevInfo *info)
{
	uint32_t mask = 0;
	COSRet ret = getSupportedDevInfo(&mask);
	if (ret != COS_OK)
		return ret;
	return ops_.getDeviceInfo(handle, context, flags, info, mask);
}
