/*
 * Adds the secure channel to the G3 match-on-host module. Signing, setting the channel key and
 * importing it call the DevAPI_WBFMOCFPModule versions by name, past the generic ones that
 * DevAPI_WBFMOHFPModulePure chose. first and second go unchanged to the G3 base, which turns them
 * into the profile.
 */
#include "COSAPI/DeviceAPI/DevAPI_WBFMOHG3FPModule.h"

DevAPI_WBFMOHG3FPModule::DevAPI_WBFMOHG3FPModule(BaseAPIEx_WBFKey *transport,
						 _COSAPI_COSTYPE costype, unsigned long first,
						 unsigned long second)
	: DevAPI_WBFMOHG3FPModulePure(transport, costype, first, second)
{
}

DevAPI_WBFMOHG3FPModule::~DevAPI_WBFMOHG3FPModule() = default;

COSRet DevAPI_WBFMOHG3FPModule::signWithSM2(void *handle, void *context, const unsigned char *data,
					    size_t length, unsigned char *signature,
					    size_t *signatureLength)
{
	return DevAPI_WBFMOCFPModule::signWithSM2(handle, context, data, length, signature,
						  signatureLength);
}

COSRet DevAPI_WBFMOHG3FPModule::initdevice(void *handle, void *context, const unsigned char *path,
					   size_t length)
{
	// Unlike the inherited initdevice, this starts the module's channel with this object's costype
	// and feature record.
	return startChannel(handle, context, path, length);
}

COSRet DevAPI_WBFMOHG3FPModule::setCommCryptKey(void *handle, void *context,
						const unsigned char *key, size_t length)
{
	return DevAPI_WBFMOCFPModule::setCommCryptKey(handle, context, key, length);
}

COSRet DevAPI_WBFMOHG3FPModule::importCommCryptKey(void *handle, void *context,
						   const unsigned char *data, size_t length)
{
	return DevAPI_WBFMOCFPModule::importCommCryptKey(handle, context, data, length);
}
