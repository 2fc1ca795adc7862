/* Fingerprint API of the HID fingerprint keys of the FE command set: the
 * key enrols and matches on its own and keeps fingers in numbered slots;
 * the host finds a new finger by comparing the finger lists before and
 * after an enrolment. Start-then-poll throughout; no threads, no locks. */
#ifndef COSAPI_FINGERPRINTAPI_KEY_FPAPI_KEY_H
#define COSAPI_FINGERPRINTAPI_KEY_FPAPI_KEY_H

#include "COSAPI/FingerprintAPI/Key/FEKeyFPAPI.h"

class FPAPI_Key : public FEKeyFPAPI
{
public:
	explicit FPAPI_Key(BaseAPIEx_HIDKey *transport);
	~FPAPI_Key() override;

	COSRet enrollFP(void *handle, void *context, const _COSAPI_EnrollFPMessage *message) override;
	COSRet getEnrollFPState(void *handle, void *context, const _COSAPI_GetFPStatusParam *param,
				_COSAPI_FPRecord *record) override;
	COSRet verifyFP(void *handle, void *context, const _COSAPI_VerifyFPMessage *message) override;
	/* Done: count 0 and the results untouched (the key names no finger). */
	COSRet getVerifyFPState(void *handle, void *context, const _COSAPI_GetFPStatusParam *param,
				_COSAPI_VerifyFPResult *results, size_t *count) override;
	COSRet abortFP(void *handle, void *context) override;
	COSRet getFPList(void *handle, void *context, _COSAPI_FPRecord *records,
			 size_t *count) override;
	/* Null records: all fingers. Otherwise each index record in turn; a
	 * slot above 254 cannot be addressed and is refused (ARGUMENTBAD). */
	COSRet deleteFP(void *handle, void *context, const _COSAPI_FPRecord *records,
			size_t count) override;
	/* Kind 3 only: the image in chunks of at most 3400 bytes; the key's
	 * capture is aborted afterwards whatever happened. */
	COSRet getSensorImage(void *handle, void *context, unsigned char kind, unsigned char *image,
			      size_t *length) override;

private:
	COSRet imageRead(void *handle, const _cosDeviceContext *ctx, unsigned char kind,
			 unsigned char *image, size_t *length);
};

#endif
