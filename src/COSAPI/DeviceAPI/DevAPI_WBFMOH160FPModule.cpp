/*
 * Maps the H160 module's operations onto existing implementations. signWithSM2, setCommCryptKey
 * and importCommCryptKey call DevAPI_WBFMOCFPModule's versions by name. initdevice goes to
 * startChannel.
 */
#include "COSAPI/DeviceAPI/DevAPI_WBFMOH160FPModule.h"

DevAPI_WBFMOH160FPModule::DevAPI_WBFMOH160FPModule(BaseAPIEx_WBFKey *transport,
						   _COSAPI_COSTYPE costype)
	: DevAPI_WBFMOH160FPModulePure(transport, costype)
{
}

DevAPI_WBFMOH160FPModule::~DevAPI_WBFMOH160FPModule() = default;

COSRet DevAPI_WBFMOH160FPModule::signWithSM2(void *handle, void *context, const unsigned char *data,
					     size_t length, unsigned char *signature,
					     size_t *signatureLength)
{
	// A qualified call: it runs that class's version directly, with no virtual dispatch to any
	// override further down.
	return DevAPI_WBFMOCFPModule::signWithSM2(handle, context, data, length, signature,
						  signatureLength);
}

COSRet DevAPI_WBFMOH160FPModule::initdevice(void *handle, void *context, const unsigned char *path,
					    size_t length)
{
	// Device start is handled by startChannel rather than the initdevice of DevAPI_WBFMOCFPModule.
	return startChannel(handle, context, path, length);
}

COSRet DevAPI_WBFMOH160FPModule::setCommCryptKey(void *handle, void *context,
						 const unsigned char *key, size_t length)
{
	return DevAPI_WBFMOCFPModule::setCommCryptKey(handle, context, key, length);
}

COSRet DevAPI_WBFMOH160FPModule::importCommCryptKey(void *handle, void *context,
						    const unsigned char *data, size_t length)
{
	return DevAPI_WBFMOCFPModule::importCommCryptKey(handle, context, data, length);
}
