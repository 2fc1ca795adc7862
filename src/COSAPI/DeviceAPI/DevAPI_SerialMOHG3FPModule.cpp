/*
 * Adds the secure channel to the G3 module on top of its Pure base, which receives the module
 * value pair. Each operation forwards to ops_, and costype_ is held so initdevice can pass it on.
 */
#include "COSAPI/DeviceAPI/DevAPI_SerialMOHG3FPModule.h"

DevAPI_SerialMOHG3FPModule::DevAPI_SerialMOHG3FPModule(BaseAPIEx_SerialFPModule *transport,
						       _COSAPI_COSTYPE costype,
						       unsigned long first, unsigned long second)
	: DevAPI_SerialMOHG3FPModulePure(transport, first, second), costype_(costype)
{
}

DevAPI_SerialMOHG3FPModule::~DevAPI_SerialMOHG3FPModule() = default;

COSRet DevAPI_SerialMOHG3FPModule::signWithSM2(void *handle, void *context,
					       const unsigned char *data, size_t length,
					       unsigned char *signature, size_t *signatureLength)
{
	return ops_.signWithSM2(handle, context, data, length, signature, signatureLength);
}

COSRet DevAPI_SerialMOHG3FPModule::initdevice(void *handle, void *context,
					      const unsigned char *path, size_t length)
{
	// The Pure base never receives the COS type, so ops_ gets it here on every initialisation.
	return ops_.initdevice(handle, context, path, length, costype_);
}

COSRet DevAPI_SerialMOHG3FPModule::uninitdevice(void *handle, void *context)
{
	// Calls the DevAPI root version directly, bypassing any uninitdevice override in the bases
	// between.
	return DevAPI::uninitdevice(handle, context);
}

COSRet DevAPI_SerialMOHG3FPModule::setCommCryptKey(void *handle, void *context,
						   const unsigned char *key, size_t length)
{
	return ops_.setCommCryptKey(handle, context, key, length);
}

COSRet DevAPI_SerialMOHG3FPModule::importCommCryptKey(void *handle, void *context,
						      const unsigned char *data, size_t length)
{
	return ops_.importCommCryptKey(handle, context, data, length);
}
