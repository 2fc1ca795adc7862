/* Data-area match-on-chip modules on the vendor-class USB (WBF) transport
 * whose firmware answers the state query only when it has something to
 * report: the state queries take what a worker thread stored
 * (MOCStatusWorkers); a completed enrolment stores its UUID record, and
 * records come back as index or data records as the caller's record asks. */
#ifndef COSAPI_FINGERPRINTAPI_FPAPI_WBFMOCDATAADVFPMODULE_H
#define COSAPI_FINGERPRINTAPI_FPAPI_WBFMOCDATAADVFPMODULE_H

#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCDataFPModule.h"
#include "COSAPI/FingerprintAPI/MOCStatusLink_WBF.h"
#include "COSAPI/FingerprintAPI/MOCStatusWorkers.h"

class FPAPI_WBFMOCDataAdvFPModule : public FPAPI_WBFMOCDataFPModule
{
      public:
	/* transport is borrowed (may be null: every operation is BASEAPI_INVALID). */
	explicit FPAPI_WBFMOCDataAdvFPModule(BaseAPIEx_WBFKey *transport);
	/* Releases and joins the workers. */
	~FPAPI_WBFMOCDataAdvFPModule() override;

	COSRet enrollFP(void *handle, void *context,
			const _COSAPI_EnrollFPMessage *message) override;
	COSRet getEnrollFPState(void *handle, void *context, const _COSAPI_GetFPStatusParam *param,
				_COSAPI_FPRecord *record) override;
	COSRet verifyFP(void *handle, void *context,
			const _COSAPI_VerifyFPMessage *message) override;
	using FPAPI_WBFMOCDataFPModule::verifyFP;
	COSRet getVerifyFPState(void *handle, void *context, const _COSAPI_GetFPStatusParam *param,
				_COSAPI_VerifyFPResult *results, size_t *count) override;
	/* Writes the abort command only; the workers end on the module's answer. */
	COSRet abortFP(void *handle, void *context) override;

      private:
	MOCStatusLink_WBF link_;
	MOCStatusWorkers workers_;
};

#endif
