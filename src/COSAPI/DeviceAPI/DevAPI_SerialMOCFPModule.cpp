/*
 * Gives the match-on-chip module its device information and two channel operations. It does so by
 * passing each call to the ops_ helper of the secure-API base. This class only fixes the
 * supported-information mask and drops formatDevice's unused arguments.
 */
#include "COSAPI/DeviceAPI/DevAPI_SerialMOCFPModule.h"

#include "COSAPI/DeviceAPI/SerialFPModuleDevCmd.h"

using namespace cosapi::fpdev::serial;

DevAPI_SerialMOCFPModule::DevAPI_SerialMOCFPModule(BaseAPIEx_SerialFPModule *transport,
						   _COSAPI_COSTYPE costype)
	: SerialFPModuleSecureAPI(transport, costype)
{
}

/* The transport may already be gone: nothing here touches it. */
DevAPI_SerialMOCFPModule::~DevAPI_SerialMOCFPModule() = default;

COSRet DevAPI_SerialMOCFPModule::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = kSupportedDevInfo;
	return COS_OK;
}

COSRet DevAPI_SerialMOCFPModule::getDeviceInfo(void *handle, void *context, uint32_t flags,
					       _COSAPI_DevInfo *info)
{
	uint32_t mask = 0;
	// The mask passed on comes through the virtual getSupportedDevInfo, so a subclass that
	// overrides it changes which fields ops_ fills.
	COSRet ret = getSupportedDevInfo(&mask);
	if (ret != COS_OK)
		return ret;
	return ops_.getDeviceInfo(handle, context, flags, info, mask);
}

COSRet DevAPI_SerialMOCFPModule::formatDevice(void *handle, void *context, unsigned char,
					      const unsigned char *, size_t)
{
	return ops_.formatDevice(handle, context);
}

COSRet DevAPI_SerialMOCFPModule::importCommCryptKey(void *handle, void *context,
						    const unsigned char *data, size_t length)
{
	return ops_.importCommCryptKey(handle, context, data, length);
}
