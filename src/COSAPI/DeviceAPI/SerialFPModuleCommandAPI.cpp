/*
 * Forwards the raw-command entry points to the owned SerialFPModuleDevOps. The variadic overrides
 * unpack their arguments with readCommandArgs and pass them on, and the explicit overloads pass
 * straight through.
 */
#include "COSAPI/DeviceAPI/SerialFPModuleCommandAPI.h"

#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"

using namespace cosapi::fpdev;

// ops_ keeps a reference to profile rather than a copy, so the profile must outlive this object.
SerialFPModuleCommandAPI::SerialFPModuleCommandAPI(BaseAPIEx_SerialFPModule *transport,
						   const SerialFPModuleProfile &profile)
	: transport_(transport), ops_(transport, profile)
{
}

/* The transport may already be gone: nothing here touches it. */
SerialFPModuleCommandAPI::~SerialFPModuleCommandAPI() = default;

COSRet SerialFPModuleCommandAPI::sendCommand(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	// The arguments are copied into a struct, so the list is closed with va_end before the
	// exchange starts.
	const CommandArgs a = readCommandArgs(args);
	va_end(args);
	return ops_.sendCommand(handle, context, a.data, a.length, a.output, a.outputLength);
}

COSRet SerialFPModuleCommandAPI::sendCommandEx(void *handle, void *context,
					       _COSAPI_CMDSET_TYPE type, ...)
{
	va_list args;
	// va_start names type, the last named parameter, so readCommandArgs reads the same trailing
	// arguments as in sendCommand.
	va_start(args, type);
	const CommandArgs a = readCommandArgs(args);
	va_end(args);
	return ops_.sendCommandEx(handle, context, type, a.data, a.length, a.output,
				  a.outputLength);
}

COSRet SerialFPModuleCommandAPI::sendCommand(void *handle, void *context,
					     const unsigned char *data, size_t length,
					     unsigned char *output, size_t *outputLength)
{
	return ops_.sendCommand(handle, context, data, length, output, outputLength);
}

COSRet SerialFPModuleCommandAPI::sendCommandEx(void *handle, void *context,
					       _COSAPI_CMDSET_TYPE type,
					       const unsigned char *data, size_t length,
					       unsigned char *output, size_t *outputLength)
{
	return ops_.sendCommandEx(handle, context, type, data, length, output, outputLength);
}
