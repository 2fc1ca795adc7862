/*
 * Turns the secure-channel operations of the match-on-host module back on. Signing, setting the
 * channel key and importing it call the DevAPI_WBFMOCFPModule versions by name. This skips the
 * overrides in DevAPI_WBFMOHFPModulePure, which route those calls to the generic DevAPI.
 * initdevice runs the base class's startChannel with this object's costype and feature record, not
 * the generic device start.
 */
#include "COSAPI/DeviceAPI/DevAPI_WBFMOHFPModule.h"

DevAPI_WBFMOHFPModule::DevAPI_WBFMOHFPModule(BaseAPIEx_WBFKey *transport, _COSAPI_COSTYPE costype)
	: DevAPI_WBFMOHFPModulePure(transport, costype, kProfile)
{
}

DevAPI_WBFMOHFPModule::~DevAPI_WBFMOHFPModule() = default;

COSRet DevAPI_WBFMOHFPModule::signWithSM2(void *handle, void *context, const unsigned char *data,
					  size_t length, unsigned char *signature,
					  size_t *signatureLength)
{
	return DevAPI_WBFMOCFPModule::signWithSM2(handle, context, data, length, signature,
						  signatureLength);
}

COSRet DevAPI_WBFMOHFPModule::initdevice(void *handle, void *context, const unsigned char *path,
					 size_t length)
{
	return startChannel(handle, context, path, length);
}

COSRet DevAPI_WBFMOHFPModule::setCommCryptKey(void *handle, void *context, const unsigned char *key,
					      size_t length)
{
	return DevAPI_WBFMOCFPModule::setCommCryptKey(handle, context, key, length);
}

COSRet DevAPI_WBFMOHFPModule::importCommCryptKey(void *handle, void *context,
						 const unsigned char *data, size_t length)
{
	return DevAPI_WBFMOCFPModule::importCommCryptKey(handle, context, data, length);
}
