/* Forwarders to the connection's device API. */
#include <cstring>

#include "COSAPI/COSAPI.h"
#include "COSAPI/COSAPI_Forward.h"

namespace {

/* The selectors the firmware calls append for the loaders. */
constexpr int kUpdateFPModule = 1;
// toLoader receives this value as its last argument: the V1 entry point passes 1 and the V2 entry
// point passes 3. kUpdateFPModule has the same value 1, but it goes to updateCOS and not to
// toLoader.
constexpr int kToLoaderV1 = 1;
constexpr int kToLoaderV2 = 3;

} /* namespace */

using cosapi::forwardTo;

extern "C" {

// Part of the result is built here and the rest comes from the device API. cosType is read from
// the connection context. Every other field is left to getDeviceInfo.
COSRet COSAPI_GetDeviceInfo(_COSAPIContext *context, _cosDeviceContext *cosContext,
			    uint32_t flags, _COSAPI_DevInfo *info)
{
	// context has to be checked before forwardTo, because it is read directly below.
	if (!context || !info)
		return COS_ARGUMENTBAD;
	// Zeroing first means any field that neither this function nor the device API fills reads as
	// zero. This includes cosType when its flag is not requested.
	std::memset(info, 0, sizeof(*info));
	// The COSTYPE flag is answered locally and then masked off before forwarding. For example,
	// flags = COSAPI_DEVINFO_COSTYPE | F sets info->cosType here, and the device API sees only F.
	if (flags & COSAPI_DEVINFO_COSTYPE)
		info->cosType = static_cast<uint8_t>(context->costype);
	// forwardTo gets a pointer to the COSInstance member that picks which API to use. The lambda
	// captures by reference, so cosContext, the cleared flags and info reach getDeviceInfo
	// unchanged. Whatever forwardTo returns becomes the result of this call.
	return forwardTo(context, &COSInstance::devAPI, [&](DevAPI &api, void *handle) {
		return api.getDeviceInfo(handle, cosContext, flags & ~COSAPI_DEVINFO_COSTYPE, info);
	});
}

// mode, data and length go to formatDevice without being checked here. Any check on them is left
// to the device API.
COSRet COSAPI_FormatDevice(_COSAPIContext *context, _cosDeviceContext *cosContext,
			   uint8_t mode, const unsigned char *data, size_t length)
{
	return forwardTo(context, &COSInstance::devAPI, [&](DevAPI &api, void *handle) {
		return api.formatDevice(handle, cosContext, mode, data, length);
	});
}

// The input buffer and both output pointers are passed through as given. The device API writes
// into signature and *signatureLength.
COSRet COSAPI_SignWithSM2(_COSAPIContext *context, _cosDeviceContext *cosContext,
			  const unsigned char *data, size_t length, unsigned char *signature,
			  size_t *signatureLength)
{
	return forwardTo(context, &COSInstance::devAPI, [&](DevAPI &api, void *handle) {
		return api.signWithSM2(handle, cosContext, data, length, signature,
				       signatureLength);
	});
}

// setCommCryptKey and importCommCryptKey, below, take the same arguments but are separate DevAPI
// methods.
COSRet COSAPI_SetCommCryptKey(_COSAPIContext *context, _cosDeviceContext *cosContext,
			      const unsigned char *key, size_t length)
{
	return forwardTo(context, &COSInstance::devAPI, [&](DevAPI &api, void *handle) {
		return api.setCommCryptKey(handle, cosContext, key, length);
	});
}

COSRet COSAPI_ImportCommCryptKey(_COSAPIContext *context, _cosDeviceContext *cosContext,
				 const unsigned char *key, size_t length)
{
	return forwardTo(context, &COSInstance::devAPI, [&](DevAPI &api, void *handle) {
		return api.importCommCryptKey(handle, cosContext, key, length);
	});
}

// No range checking is done on the serial settings here. All five values go to
// switchSerialParameter exactly as received.
COSRet COSAPI_SwitchSerialParameter(_COSAPIContext *context, _cosDeviceContext *cosContext,
				    uint32_t baudRate, uint8_t flowControl, uint8_t dataBits,
				    uint8_t parity, uint8_t stopBits)
{
	return forwardTo(context, &COSInstance::devAPI, [&](DevAPI &api, void *handle) {
		return api.switchSerialParameter(handle, cosContext, baudRate, flowControl,
						 dataBits, parity, stopBits);
	});
}

// Requests, replies and reply lengths are passed through unchanged.
COSRet COSAPI_SendCommand(_COSAPIContext *context, _cosDeviceContext *cosContext,
			  const unsigned char *request, size_t requestLength,
			  unsigned char *reply, size_t *replyLength)
{
	return forwardTo(context, &COSInstance::devAPI, [&](DevAPI &api, void *handle) {
		return api.sendCommand(handle, cosContext, request, requestLength, reply,
				       replyLength);
	});
}

// This is the same as COSAPI_SendCommand, except that the command-set type is passed ahead of the
// request.
COSRet COSAPI_SendCommandEx(_COSAPIContext *context, _cosDeviceContext *cosContext,
			    _COSAPI_CMDSET_TYPE type, const unsigned char *request,
			    size_t requestLength, unsigned char *reply, size_t *replyLength)
{
	return forwardTo(context, &COSInstance::devAPI, [&](DevAPI &api, void *handle) {
		return api.sendCommandEx(handle, cosContext, type, request, requestLength, reply,
					 replyLength);
	});
}

// This forwarder carries only the handle and cosContext.
COSRet COSAPI_Shuffle(_COSAPIContext *context, _cosDeviceContext *cosContext)
{
	return forwardTo(context, &COSInstance::devAPI, [&](DevAPI &api, void *handle) {
		return api.shuffle(handle, cosContext);
	});
}

// idleMs keeps its 64-bit width all the way to setUSBSelectiveSuspend.
COSRet COSAPI_SetUSBSelectiveSuspend(_COSAPIContext *context, _cosDeviceContext *cosContext,
				     uint64_t idleMs)
{
	return forwardTo(context, &COSInstance::devAPI, [&](DevAPI &api, void *handle) {
		return api.setUSBSelectiveSuspend(handle, cosContext, idleMs);
	});
}

// first and second are passed to controlLED in the same order, with no interpretation here.
COSRet COSAPI_Control_LED(_COSAPIContext *context, _cosDeviceContext *cosContext,
			  uint32_t first, uint32_t second)
{
	return forwardTo(context, &COSInstance::devAPI, [&](DevAPI &api, void *handle) {
		return api.controlLED(handle, cosContext, first, second);
	});
}

// Progress reporting goes through callback and user, untouched. kUpdateFPModule is appended as the
// final selector.
COSRet COSAPI_FPModule_UpdateCOS(_COSAPIContext *context, _cosDeviceContext *cosContext,
				 const unsigned char *image, size_t imageLength,
				 COSAPI_ProgressCallback callback, void *user)
{
	return forwardTo(context, &COSInstance::devAPI, [&](DevAPI &api, void *handle) {
		return api.updateCOS(handle, cosContext, image, imageLength, callback, user,
				     kUpdateFPModule);
	});
}

// This differs from COSAPI_FPModule_ToLoader_V2 only in the selector passed last: kToLoaderV1
// here, kToLoaderV2 there.
COSRet COSAPI_FPModule_ToLoader(_COSAPIContext *context, _cosDeviceContext *cosContext,
				uint64_t first, uint64_t second)
{
	return forwardTo(context, &COSInstance::devAPI, [&](DevAPI &api, void *handle) {
		return api.toLoader(handle, cosContext, first, second, kToLoaderV1);
	});
}

COSRet COSAPI_FPModule_ToLoader_V2(_COSAPIContext *context, _cosDeviceContext *cosContext,
				   uint64_t first, uint64_t second)
{
	return forwardTo(context, &COSInstance::devAPI, [&](DevAPI &api, void *handle) {
		return api.toLoader(handle, cosContext, first, second, kToLoaderV2);
	});
}

// Unlike COSAPI_FPModule_UpdateCOS, downloadCOS receives no trailing selector.
COSRet COSAPI_FPModule_DownloadCOS(_COSAPIContext *context, _cosDeviceContext *cosContext,
				   const unsigned char *image, size_t imageLength,
				   COSAPI_ProgressCallback callback, void *user)
{
	return forwardTo(context, &COSInstance::devAPI, [&](DevAPI &api, void *handle) {
		return api.downloadCOS(handle, cosContext, image, imageLength, callback, user);
	});
}

COSRet COSAPI_FPModule_ClearCOS(_COSAPIContext *context, _cosDeviceContext *cosContext)
{
	return forwardTo(context, &COSInstance::devAPI, [&](DevAPI &api, void *handle) {
		return api.clearCOS(handle, cosContext);
	});
}

COSRet COSAPI_FPModule_WriteSN(_COSAPIContext *context, _cosDeviceContext *cosContext,
			       const unsigned char *serial, size_t length)
{
	// The serial bytes and their length go to writeSN as given.
	return forwardTo(context, &COSInstance::devAPI, [&](DevAPI &api, void *handle) {
		return api.writeSN(handle, cosContext, serial, length);
	});
}

COSRet COSAPI_FPModule_GetChallenge(_COSAPIContext *context, _cosDeviceContext *cosContext,
				    unsigned char *challenge, size_t *length)
{
	// The challenge buffer and length pointer are handed to getChallenge, which fills them.
	return forwardTo(context, &COSInstance::devAPI, [&](DevAPI &api, void *handle) {
		return api.getChallenge(handle, cosContext, challenge, length);
	});
}

COSRet COSAPI_FPModule_SetDownloadBaseAddress(_COSAPIContext *context,
					      _cosDeviceContext *cosContext, uint32_t address)
{
	// The exported name and the DevAPI method differ: the call lands in setBaseAddress.
	return forwardTo(context, &COSInstance::devAPI, [&](DevAPI &api, void *handle) {
		return api.setBaseAddress(handle, cosContext, address);
	});
}

} /* extern "C" */
