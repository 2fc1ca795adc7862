/*
 * Forwards each FingerDeviceApi call unchanged to the matching COSAPI library function and returns
 * the library's code as it is. Only connect passes a device context, the caller's. Every other
 * call that takes one, enumeration included, passes null, whereas the firmware path supplies its
 * own context. The class keeps no state, so calls can be made in any order the library accepts.
 */
#include "devices/CosapiFingerDeviceApi.h"

#include "COSAPI/COSAPI.h"

COSRet CosapiFingerDeviceApi::enumDevice(_COSAPI_ENUM_ELEMENT *elements, size_t *count)
{
	// No device context: enumeration here uses the library's own settings, unlike
	// CosapiFirmwareOps::enumDevice.
	return COSAPI_EnumDevice(nullptr, elements, count);
}

COSRet CosapiFingerDeviceApi::connect(const _COSAPI_ENUM_ELEMENT &element, _cosDeviceContext &ctx,
				      _COSAPIContext **context)
{
	return COSAPI_Connect(&element, &ctx, context);
}

COSRet CosapiFingerDeviceApi::disconnect(_COSAPIContext *context)
{
	return COSAPI_DisConnect(context, nullptr);
}

COSRet CosapiFingerDeviceApi::getDeviceInfo(_COSAPIContext *context, uint32_t flags,
					    _COSAPI_DevInfo *info)
{
	return COSAPI_GetDeviceInfo(context, nullptr, flags, info);
}

COSRet CosapiFingerDeviceApi::setUSBSelectiveSuspend(_COSAPIContext *context, uint64_t idleMs)
{
	return COSAPI_SetUSBSelectiveSuspend(context, nullptr, idleMs);
}

COSRet CosapiFingerDeviceApi::controlLED(_COSAPIContext *context, uint32_t first, uint32_t second)
{
	// Both values go to the library as given; FingerDevice turns the LED off by passing 0, 0.
	return COSAPI_Control_LED(context, nullptr, first, second);
}

COSRet CosapiFingerDeviceApi::enrollFP(_COSAPIContext *context,
				       const _COSAPI_EnrollFPMessage *message)
{
	return COSAPI_EnrollFP(context, nullptr, message);
}

COSRet CosapiFingerDeviceApi::getEnrollFPState(_COSAPIContext *context, _COSAPI_FPRecord *record)
{
	return COSAPI_GetEnrollFPState(context, nullptr, record);
}

COSRet CosapiFingerDeviceApi::verifyFP(_COSAPIContext *context,
				       const _COSAPI_VerifyFPMessage *message)
{
	return COSAPI_VerifyFP(context, nullptr, message);
}

COSRet CosapiFingerDeviceApi::getVerifyFPState(_COSAPIContext *context,
					       _COSAPI_VerifyFPResult *results, size_t *count)
{
	return COSAPI_GetVerifyFPState(context, nullptr, results, count);
}

COSRet CosapiFingerDeviceApi::abortFP(_COSAPIContext *context)
{
	return COSAPI_AbortFP(context, nullptr);
}

COSRet CosapiFingerDeviceApi::calibrateFP(_COSAPIContext *context)
{
	return COSAPI_CalibrateFP(context, nullptr);
}

COSRet CosapiFingerDeviceApi::getFPList(_COSAPIContext *context, _COSAPI_FPRecord *records,
					size_t *count)
{
	// readDeviceList calls this twice: first with null records to learn the count, then with an
	// array of that size.
	return COSAPI_GetFPList(context, nullptr, records, count);
}

COSRet CosapiFingerDeviceApi::deleteFP(_COSAPIContext *context, const _COSAPI_FPRecord *records,
				       size_t count)
{
	return COSAPI_DeleteFP(context, nullptr, records, count);
}
