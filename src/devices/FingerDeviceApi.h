/* The COSAPI_* calls a device session makes, behind one interface so the
 * enrol and verify state machines can run against scripted results. */
#ifndef DEVICES_FINGERDEVICEAPI_H
#define DEVICES_FINGERDEVICEAPI_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/COSAPIType.h"

/* Every method is pure virtual and returns a COSRet, so an implementation supplies all of them;
   the virtual destructor lets one be deleted through this interface. */
class FingerDeviceApi
{
public:
	virtual ~FingerDeviceApi() = default;

	virtual COSRet enumDevice(_COSAPI_ENUM_ELEMENT *elements, size_t *count) = 0;
	/* connect hands back the _COSAPIContext through an out pointer; the other calls take that
	   pointer, and disconnect ends it. */
	virtual COSRet connect(const _COSAPI_ENUM_ELEMENT &element, _cosDeviceContext &ctx,
			       _COSAPIContext **context) = 0;
	virtual COSRet disconnect(_COSAPIContext *context) = 0;
	virtual COSRet getDeviceInfo(_COSAPIContext *context, uint32_t flags,
				     _COSAPI_DevInfo *info) = 0;
	virtual COSRet setUSBSelectiveSuspend(_COSAPIContext *context, uint64_t idleMs) = 0;
	virtual COSRet controlLED(_COSAPIContext *context, uint32_t first, uint32_t second) = 0;
	virtual COSRet enrollFP(_COSAPIContext *context, const _COSAPI_EnrollFPMessage *message) = 0;
	virtual COSRet getEnrollFPState(_COSAPIContext *context, _COSAPI_FPRecord *record) = 0;
	virtual COSRet verifyFP(_COSAPIContext *context, const _COSAPI_VerifyFPMessage *message) = 0;
	/* getVerifyFPState fills an array of results and takes its size in count, as getFPList does
	   with records. */
	virtual COSRet getVerifyFPState(_COSAPIContext *context, _COSAPI_VerifyFPResult *results,
					size_t *count) = 0;
	virtual COSRet abortFP(_COSAPIContext *context) = 0;
	virtual COSRet calibrateFP(_COSAPIContext *context) = 0;
	/* Null records: only the count is written. */
	virtual COSRet getFPList(_COSAPIContext *context, _COSAPI_FPRecord *records,
				 size_t *count) = 0;
	/* deleteFP takes count by value: it is only the number of records given, and nothing is
	   written back through it. */
	virtual COSRet deleteFP(_COSAPIContext *context, const _COSAPI_FPRecord *records,
				size_t count) = 0;
};

#endif
