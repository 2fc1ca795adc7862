/* The real device library behind FingerDeviceApi. */
#ifndef DEVICES_COSAPIFINGERDEVICEAPI_H
#define DEVICES_COSAPIFINGERDEVICEAPI_H

#include "devices/FingerDeviceApi.h"

/* The production FingerDeviceApi. Each override is a single forward and the class has no fields,
   so one instance can be shared by a DeviceManager and every FingerDevice it builds. */
class CosapiFingerDeviceApi : public FingerDeviceApi
{
public:
	COSRet enumDevice(_COSAPI_ENUM_ELEMENT *elements, size_t *count) override;
	COSRet connect(const _COSAPI_ENUM_ELEMENT &element, _cosDeviceContext &ctx,
		       _COSAPIContext **context) override;
	COSRet disconnect(_COSAPIContext *context) override;
	COSRet getDeviceInfo(_COSAPIContext *context, uint32_t flags, _COSAPI_DevInfo *info) override;
	COSRet setUSBSelectiveSuspend(_COSAPIContext *context, uint64_t idleMs) override;
	COSRet controlLED(_COSAPIContext *context, uint32_t first, uint32_t second) override;
	COSRet enrollFP(_COSAPIContext *context, const _COSAPI_EnrollFPMessage *message) override;
	COSRet getEnrollFPState(_COSAPIContext *context, _COSAPI_FPRecord *record) override;
	COSRet verifyFP(_COSAPIContext *context, const _COSAPI_VerifyFPMessage *message) override;
	COSRet getVerifyFPState(_COSAPIContext *context, _COSAPI_VerifyFPResult *results,
				size_t *count) override;
	COSRet abortFP(_COSAPIContext *context) override;
	COSRet calibrateFP(_COSAPIContext *context) override;
	/* records may be null to ask only for the count. count is in and out: the capacity goes in and
	   the number of records written comes out. */
	COSRet getFPList(_COSAPIContext *context, _COSAPI_FPRecord *records, size_t *count) override;
	COSRet deleteFP(_COSAPIContext *context, const _COSAPI_FPRecord *records,
			size_t count) override;
};

#endif
