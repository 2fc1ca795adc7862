/* Match-on-chip modules on a serial UART whose firmware answers the state
 * query only when it has something to report: the state queries take what
 * a worker thread stored (MOCStatusWorkers). The start commands go out in
 * one exchange with the caller's context, the enrolment start 500 ms after
 * the call (the module needs the pause after its previous answer).
 * Records come back as index records. */
#ifndef COSAPI_FINGERPRINTAPI_FPAPI_SERIALMOCADVFPMODULE_H
#define COSAPI_FINGERPRINTAPI_FPAPI_SERIALMOCADVFPMODULE_H

#include "COSAPI/FingerprintAPI/FPAPI_SerialMOCFPModule.h"
#include "COSAPI/FingerprintAPI/MOCStatusLink_Serial.h"
#include "COSAPI/FingerprintAPI/MOCStatusWorkers.h"

class FPAPI_SerialMOCAdvFPModule : public FPAPI_SerialMOCFPModule
{
      public:
	/* transport is borrowed (may be null: every operation is BASEAPI_INVALID). */
	explicit FPAPI_SerialMOCAdvFPModule(BaseAPIEx_SerialFPModule *transport);
	/* Releases and joins the workers. */
	~FPAPI_SerialMOCAdvFPModule() override;

	COSRet enrollFP(void *handle, void *context,
			const _COSAPI_EnrollFPMessage *message) override;
	COSRet getEnrollFPState(void *handle, void *context, const _COSAPI_GetFPStatusParam *param,
				_COSAPI_FPRecord *record) override;
	COSRet verifyFP(void *handle, void *context,
			const _COSAPI_VerifyFPMessage *message) override;
	using FPAPI_SerialMOCFPModule::verifyFP;
	COSRet getVerifyFPState(void *handle, void *context, const _COSAPI_GetFPStatusParam *param,
				_COSAPI_VerifyFPResult *results, size_t *count) override;
	/* Writes the abort command only; the workers end on the module's answer. */
	COSRet abortFP(void *handle, void *context) override;

      protected:
	/* Start commands: one plain exchange with the caller's context. */
	COSRet exchange(void *handle, const _cosDeviceContext *caller, Command command,
			const CmdSet_SModule &request, CmdSet_SModule &reply) override;

      private:
	MOCStatusLink_Serial link_;
	MOCStatusWorkers workers_;
};

#endif
