/* Fingerprint API of the module keys (FE command set over HID): fingers
 * are named by 32-byte entries and handed back as data records; the key
 * also exports and imports templates and delivers images in chunks. */
#ifndef COSAPI_FINGERPRINTAPI_KEY_FPAPI_MODULEKEY_H
#define COSAPI_FINGERPRINTAPI_KEY_FPAPI_MODULEKEY_H

#include "COSAPI/FingerprintAPI/Key/FEKeyFPAPI.h"

class FPAPI_ModuleKey : public FEKeyFPAPI
{
public:
	explicit FPAPI_ModuleKey(BaseAPIEx_HIDKey *transport);
	~FPAPI_ModuleKey() override;

	COSRet enrollFP(void *handle, void *context, const _COSAPI_EnrollFPMessage *message) override;
	COSRet getEnrollFPState(void *handle, void *context, const _COSAPI_GetFPStatusParam *param,
				_COSAPI_FPRecord *record) override;
	COSRet verifyFP(void *handle, void *context, const _COSAPI_VerifyFPMessage *message) override;
	COSRet getVerifyFPState(void *handle, void *context, const _COSAPI_GetFPStatusParam *param,
				_COSAPI_VerifyFPResult *results, size_t *count) override;
	COSRet abortFP(void *handle, void *context) override;
	COSRet getFPList(void *handle, void *context, _COSAPI_FPRecord *records,
			 size_t *count) override;
	/* Null records: all fingers; otherwise exactly one index record of
	 * slot 0..254. */
	COSRet deleteFP(void *handle, void *context, const _COSAPI_FPRecord *records,
			size_t count) override;
	COSRet getEnrollFPData(void *handle, void *context, unsigned char *data,
			       size_t *length) override;
	COSRet getEnrollFPModule(void *handle, void *context, unsigned char *data,
				 size_t *length) override;
	/* Templates above 65,535 bytes do not fit the Lc field: DATA_LEN_ERROR. */
	COSRet importFPData(void *handle, void *context, const unsigned char *data,
			    size_t length) override;
	COSRet importFPModule(void *handle, void *context, const unsigned char *data,
			      size_t length) override;
	COSRet enrollImage(void *handle, void *context) override;
	/* Kind 1 only. */
	COSRet getSensorImage(void *handle, void *context, unsigned char kind, unsigned char *image,
			      size_t *length) override;

private:
	/* A list of 32-byte entries (list or match list) into data records. */
	COSRet entries(void *handle, void *context, unsigned char p1, unsigned char ins,
		       _COSAPI_FPRecord *records, size_t stride, size_t *count);
	COSRet exportTemplate(void *handle, void *context, unsigned char ins, unsigned char *data,
			      size_t *length);
	COSRet importTemplate(void *handle, void *context, unsigned char ins,
			      const unsigned char *data, size_t length);
};

#endif
