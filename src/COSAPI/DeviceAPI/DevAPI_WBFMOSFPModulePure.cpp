/*
 * Gives the sensor-only module its own profile (6 and 6). It turns formatting, signing and the
 * channel-key operations back on by calling DevAPI_WBFMOCFPModule by name, past the generic DevAPI
 * versions that DevAPI_WBFMOHFPModulePure chose. Raw commands come in variadic or typed form. The
 * variadic forms unpack their arguments and call the typed ones, which check the transport and
 * arguments before handing on to DevAPI_WBFMOCFPModulePure.
 */
#include "COSAPI/DeviceAPI/DevAPI_WBFMOSFPModulePure.h"
#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"

#include <cstdarg>

DevAPI_WBFMOSFPModulePure::DevAPI_WBFMOSFPModulePure(BaseAPIEx_WBFKey *transport,
						     _COSAPI_COSTYPE costype)
	: DevAPI_WBFMOHFPModulePure(transport, costype, kProfile)
{
}

DevAPI_WBFMOSFPModulePure::~DevAPI_WBFMOSFPModulePure() = default;

COSRet DevAPI_WBFMOSFPModulePure::formatDevice(void *handle, void *context, unsigned char mode,
					       const unsigned char *data, size_t length)
{
	return DevAPI_WBFMOCFPModule::formatDevice(handle, context, mode, data, length);
}

COSRet DevAPI_WBFMOSFPModulePure::signWithSM2(void *handle, void *context,
					      const unsigned char *data, size_t length,
					      unsigned char *signature, size_t *signatureLength)
{
	return DevAPI_WBFMOCFPModule::signWithSM2(handle, context, data, length, signature,
						  signatureLength);
}

COSRet DevAPI_WBFMOSFPModulePure::setCommCryptKey(void *handle, void *context,
						  const unsigned char *key, size_t length)
{
	return DevAPI_WBFMOCFPModule::setCommCryptKey(handle, context, key, length);
}

COSRet DevAPI_WBFMOSFPModulePure::importCommCryptKey(void *handle, void *context,
						     const unsigned char *data, size_t length)
{
	return DevAPI_WBFMOCFPModule::importCommCryptKey(handle, context, data, length);
}

COSRet DevAPI_WBFMOSFPModulePure::sendCommand(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	// The list is closed before sending, so va_end runs even when the exchange fails.
	const cosapi::fpdev::CommandArgs a = cosapi::fpdev::readCommandArgs(args);
	va_end(args);
	return sendCommand(handle, context, a.data, a.length, a.output, a.outputLength);
}

COSRet DevAPI_WBFMOSFPModulePure::sendCommandEx(void *handle, void *context,
						_COSAPI_CMDSET_TYPE type, ...)
{
	va_list args;
	va_start(args, type);
	const cosapi::fpdev::CommandArgs a = cosapi::fpdev::readCommandArgs(args);
	va_end(args);
	return sendCommandEx(handle, context, type, a.data, a.length, a.output, a.outputLength);
}

COSRet DevAPI_WBFMOSFPModulePure::sendCommand(void *handle, void *context,
					      const unsigned char *data, size_t length,
					      unsigned char *output, size_t *outputLength)
{
	// A missing transport is checked before bad arguments, so null data with no transport returns
	// COS_BASEAPI_INVALID.
	if (!transport_)
		return COS_BASEAPI_INVALID;
	// output itself is not checked here, and a length of 0 with non-null data is passed on.
	if (!data || !outputLength)
		return COS_ARGUMENTBAD;
	return DevAPI_WBFMOCFPModulePure::sendCommand(handle, context, data, length, output,
						      outputLength);
}

COSRet DevAPI_WBFMOSFPModulePure::sendCommandEx(void *handle, void *context,
						_COSAPI_CMDSET_TYPE type, const unsigned char *data,
						size_t length, unsigned char *output,
						size_t *outputLength)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	// These are the same checks as in sendCommand, and they run before the command-set type is
	// looked at.
	if (!data || !outputLength)
		return COS_ARGUMENTBAD;
	return DevAPI_WBFMOCFPModulePure::sendCommandEx(handle, context, type, data, length, output,
							outputLength);
}
