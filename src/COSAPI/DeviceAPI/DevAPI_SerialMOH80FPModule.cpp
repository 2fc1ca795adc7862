/*
 * Adds the secure channel to the 80-series module. Each operation forwards to the ops_ helper, and
 * costype_ is kept so initdevice can hand it on.
 */
#include "COSAPI/DeviceAPI/DevAPI_SerialMOH80FPModule.h"

DevAPI_SerialMOH80FPModule::DevAPI_SerialMOH80FPModule(BaseAPIEx_SerialFPModule *transport,
						       _COSAPI_COSTYPE costype)
	: DevAPI_SerialMOH80FPModulePure(transport), costype_(costype)
{
}

DevAPI_SerialMOH80FPModule::~DevAPI_SerialMOH80FPModule() = default;

COSRet DevAPI_SerialMOH80FPModule::signWithSM2(void *handle, void *context,
					       const unsigned char *data, size_t length,
					       unsigned char *signature, size_t *signatureLength)
{
	return ops_.signWithSM2(handle, context, data, length, signature, signatureLength);
}

COSRet DevAPI_SerialMOH80FPModule::initdevice(void *handle, void *context,
					      const unsigned char *path, size_t length)
{
	// The Pure base is built without a COS type, so this is where ops_ receives it, on every
	// initialisation.
	return ops_.initdevice(handle, context, path, length, costype_);
}

COSRet DevAPI_SerialMOH80FPModule::uninitdevice(void *handle, void *context)
{
	// Calls the DevAPI root version directly, skipping any uninitdevice override in the bases
	// between.
	return DevAPI::uninitdevice(handle, context);
}

COSRet DevAPI_SerialMOH80FPModule::setCommCryptKey(void *handle, void *context,
						   const unsigned char *key, size_t length)
{
	return ops_.setCommCryptKey(handle, context, key, length);
}

COSRet DevAPI_SerialMOH80FPModule::importCommCryptKey(void *handle, void *context,
						      const unsigned char *data, size_t length)
{
	return ops_.importCommCryptKey(handle, context, data, length);
}
