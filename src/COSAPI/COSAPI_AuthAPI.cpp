/* Forwarders to the connection's PIN API. */
#include "COSAPI/COSAPI.h"
#include "COSAPI/COSAPI_Forward.h"

using cosapi::forwardTo;

extern "C" {

// forwardTo receives the pointer to the instance's authAPI member and a lambda that captures every
// argument by reference; the lambda is handed the AuthAPI object and the handle, and it calls the
// operation with cosContext passed through as the context.
COSRet COSAPI_InitPIN(_COSAPIContext *context, _cosDeviceContext *cosContext, uint8_t pinType,
			const unsigned char *pin, size_t length)
{
	return forwardTo(context, &COSInstance::authAPI, [&](AuthAPI &api, void *handle) {
		return api.initPIN(handle, cosContext, pinType, pin, length);
	});
}

COSRet COSAPI_VerifyPIN(_COSAPIContext *context, _cosDeviceContext *cosContext, uint8_t pinType,
			const unsigned char *pin, size_t length)
{
	return forwardTo(context, &COSInstance::authAPI, [&](AuthAPI &api, void *handle) {
		return api.verifyPIN(handle, cosContext, pinType, pin, length);
	});
}

// The old and new PINs travel as separate pointer and length pairs, old first, matching the
// argument order of changePIN.
COSRet COSAPI_ChangePIN(_COSAPIContext *context, _cosDeviceContext *cosContext, uint8_t pinType,
			const unsigned char *oldPin, size_t oldLength, const unsigned char *newPin,
			size_t newLength)
{
	return forwardTo(context, &COSInstance::authAPI, [&](AuthAPI &api, void *handle) {
		return api.changePIN(handle, cosContext, pinType, oldPin, oldLength, newPin,
				newLength);
	});
}

// count is a pointer to the caller's 64-bit slot and is passed through unchanged.
COSRet COSAPI_GetRetryCount(_COSAPIContext *context, _cosDeviceContext *cosContext, uint8_t pinType,
			uint64_t *count)
{
	return forwardTo(context, &COSInstance::authAPI, [&](AuthAPI &api, void *handle) {
		return api.getRetryCount(handle, cosContext, pinType, count);
	});
}

COSRet COSAPI_GetPINInitState(_COSAPIContext *context, _cosDeviceContext *cosContext,
			uint8_t pinType, uint8_t *state)
{
	return forwardTo(context, &COSInstance::authAPI, [&](AuthAPI &api, void *handle) {
		return api.getPINInitState(handle, cosContext, pinType, state);
	});
}

// Takes no output; only the PIN type reaches clearPINState.
COSRet COSAPI_ClearPINState(_COSAPIContext *context, _cosDeviceContext *cosContext, uint8_t pinType)
{
	return forwardTo(context, &COSInstance::authAPI, [&](AuthAPI &api, void *handle) {
		return api.clearPINState(handle, cosContext, pinType);
	});
}

// state is one byte, as in COSAPI_GetPINInitState, which has the same shape.
COSRet COSAPI_GetPINVerifyState(_COSAPIContext *context, _cosDeviceContext *cosContext,
			uint8_t pinType, uint8_t *state)
{
	return forwardTo(context, &COSInstance::authAPI, [&](AuthAPI &api, void *handle) {
		return api.getPINVerifyState(handle, cosContext, pinType, state);
	});
}

} /* extern "C" */
