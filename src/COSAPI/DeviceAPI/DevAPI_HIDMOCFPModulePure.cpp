/*
 * Implements the command-less base of the HID match-on-chip module. initdevice only sets up the
 * adapter's named lock, device information is refused, and raw frames go through static
 * FPModuleDevSteps helpers over link_. The variadic sendCommand and sendCommandEx read four
 * arguments and forward them to the typed overloads, so both paths behave alike.
 * fillProtocolRecord holds the HID framing shared by every exchange of this family.
 */
#include "COSAPI/DeviceAPI/DevAPI_HIDMOCFPModulePure.h"
#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"

#include <cstdarg>

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/HIDKeyWire.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDKey.h"
#include "COSAPI/DeviceAPI/FPModuleDevSteps.h"

// transport_ and link_ wrap the same adapter pointer, which is not owned and may be null.
DevAPI_HIDMOCFPModulePure::DevAPI_HIDMOCFPModulePure(BaseAPIEx_HIDKey *transport)
	: transport_(transport), link_(transport)
{
}

/* The adapter may already be gone: nothing here may touch it. */
DevAPI_HIDMOCFPModulePure::~DevAPI_HIDMOCFPModulePure() = default;

void DevAPI_HIDMOCFPModulePure::fillProtocolRecord(ProtocalParam_HIDKey &param)
{
	using namespace cosapi::hidwire;
	// The send and receive headers are the same kHeader bytes; the command byte sits at
	// kCommandBytePosition and reports are kReportSize long.
	param.sendHeader.assign(kHeader, kHeader + kHeaderLength);
	param.recvHeader.assign(kHeader, kHeader + kHeaderLength);
	param.commandBytePosition = kCommandBytePosition;
	param.hasCommandByte = 1;
	param.commandByte = kCommandByte;
	param.defaultTimeout = 0;
	param.reportSize = kReportSize;
	param.extraRead = 1;
}

COSRet DevAPI_HIDMOCFPModulePure::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = 0;
	return COS_OK;
}

COSRet DevAPI_HIDMOCFPModulePure::getDeviceInfo(void *, void *, uint32_t, _COSAPI_DevInfo *)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI_HIDMOCFPModulePure::initdevice(void *, void *, const unsigned char *path,
					     size_t length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	// Nothing is sent to the device; the path bytes and their length go to the adapter as they
	// are.
	return transport_->initCommunicateMutex(path, length);
}

COSRet DevAPI_HIDMOCFPModulePure::sendCommand(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	// readCommandArgs reads the request, its length, the reply buffer and the reply-length
	// pointer, in that order.
	const cosapi::fpdev::CommandArgs a = cosapi::fpdev::readCommandArgs(args);
	va_end(args);
	return sendCommand(handle, context, a.data, a.length, a.output, a.outputLength);
}

COSRet DevAPI_HIDMOCFPModulePure::sendCommandEx(void *handle, void *context,
						_COSAPI_CMDSET_TYPE type, ...)
{
	va_list args;
	va_start(args, type);
	const cosapi::fpdev::CommandArgs a = cosapi::fpdev::readCommandArgs(args);
	va_end(args);
	return sendCommandEx(handle, context, type, a.data, a.length, a.output, a.outputLength);
}

COSRet DevAPI_HIDMOCFPModulePure::sendCommand(void *handle, void *context,
					      const unsigned char *data, size_t length,
					      unsigned char *output, size_t *outputLength)
{
	// The frame passes through with no status mapping and no module command of its own.
	return FPModuleDevSteps::passFrame(link_, handle,
					   static_cast<const _cosDeviceContext *>(context), data,
					   length, output, outputLength);
}

COSRet DevAPI_HIDMOCFPModulePure::sendCommandEx(void *handle, void *context,
						_COSAPI_CMDSET_TYPE type, const unsigned char *data,
						size_t length, unsigned char *output,
						size_t *outputLength)
{
	// The type is handed to the helper, which decides how the bytes are framed.
	return FPModuleDevSteps::passThrough(link_, handle,
					     static_cast<const _cosDeviceContext *>(context), type,
					     data, length, output, outputLength);
}
