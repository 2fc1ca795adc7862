/*
 * Adapts the common fingerprint-disk device API to the secure disk over its own adapter, always
 * with enciphering on. Connecting takes the communication mutex and then authenticates with key
 * selector 1. Formatting and shuffling are refused. sendCommandEx unpacks its variable arguments
 * for sendApdu, which wraps the bytes as a UKey command, sends it and copies the reply back.
 */
#include "COSAPI/Disk/DevAPI_SafeDisk.h"

#include <cstdarg>
#include <cstring>

#include "COSAPI/CommandChannel/CmdControlParam.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyBin.h"
#include "COSAPI/CommandChannel/ProtocalParam_SafeDisk.h"
#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"

namespace {

constexpr _COSAPI_CMDSET_TYPE kReadyApdu = 3;
constexpr unsigned char kConnectKeySelector = 1;

} /* namespace */

DevAPI_SafeDisk::DevAPI_SafeDisk(BaseAPIEx_SafeDisk *transport) : DevAPI_FPDiskBase(transport, true)
{
}

DevAPI_SafeDisk::~DevAPI_SafeDisk() = default;

COSRet DevAPI_SafeDisk::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = kSupportedDevInfo;
	return COS_OK;
}

COSRet DevAPI_SafeDisk::formatDevice(void *, void *, unsigned char, const unsigned char *, size_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI_SafeDisk::shuffle(void *, void *)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI_SafeDisk::initdevice(void *handle, void *context, const unsigned char *path,
				   size_t length)
{
	if (!link().transport())
		return COS_BASEAPI_INVALID;
	const COSRet ret = link().transport()->initCommunicateMutex(path, length);
	if (ret != COS_OK)
		return ret;
	return authenticate(handle, context, kConnectKeySelector);
}

COSRet DevAPI_SafeDisk::uninitdevice(void *handle, void *context)
{
	// Calls DevAPI's version directly, so any version in DevAPI_FPDiskBase is skipped.
	return DevAPI::uninitdevice(handle, context);
}

COSRet DevAPI_SafeDisk::writeSerial(void *handle, void *context, const unsigned char *serial,
				    size_t length)
{
	// The serial goes to the base class's serial-sector write unchanged.
	return writeSerialSector(handle, context, serial, length);
}

COSRet DevAPI_SafeDisk::writeSN(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	const cosapi::fpdev::DataArgs serial = cosapi::fpdev::readDataArgs(args);
	va_end(args);
	return writeSerial(handle, context, serial.data, serial.length);
}

COSRet DevAPI_SafeDisk::sendApdu(void *handle, void *context, _COSAPI_CMDSET_TYPE type,
				 const unsigned char *command, size_t length,
				 unsigned char *output, size_t *outputLength)
{
	// A null command or length pointer gives COS_BASEAPI_INVALID, not COS_ARGUMENTBAD.
	if (!link().transport() || !command || !outputLength)
		return COS_BASEAPI_INVALID;
	if (type != kReadyApdu)
		return COS_NOT_SUPPORTED;
	CmdSet_UKeyBin request;
	COSRet ret = request.compose(command, length);
	if (ret != COS_OK)
		return ret;
	CmdSet_UKeyBin reply;
	// The reply's input buffer is reset before the send, and a reset failure stops the call.
	if ((ret = reply.resetInData()) != COS_OK)
		return ret;
	ProtocalParam_SafeDisk param;
	CmdControlParam control;
	control.wait = 1;
	ret = link().transport()->sendCommand(static_cast<DevHandle *>(handle),
					      static_cast<const _cosDeviceContext *>(context), nullptr,
					      &control, &param, &request, &reply);
	if (ret != COS_OK)
		return ret;
	// With a null output only the size is returned. A 12-byte reply against *outputLength 8 gives
	// COS_BUFFER_TOO_SMALL and leaves *outputLength at 8.
	const size_t n = reply.getResponseLength();
	if (!output) {
		*outputLength = n;
		return COS_OK;
	}
	if (*outputLength < n)
		return COS_BUFFER_TOO_SMALL;
	if (n)
		std::memcpy(output, reply.getResponseData(), n);
	*outputLength = n;
	return COS_OK;
}

COSRet DevAPI_SafeDisk::sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...)
{
	va_list args;
	va_start(args, type);
	const cosapi::fpdev::CommandArgs command = cosapi::fpdev::readCommandArgs(args);
	va_end(args);
	return sendApdu(handle, context, type, command.data, command.length, command.output,
			command.outputLength);
}
