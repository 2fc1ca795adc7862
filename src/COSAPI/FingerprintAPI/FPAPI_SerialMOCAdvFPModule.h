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
#include "COSAPI/FingerprintAPI/MOCPolledFPModule.h"

class FPAPI_SerialMOCAdvFPModule
    : public MOCPolledFPModule<FPAPI_SerialMOCFPModule, MOCStatusLink_Serial>
{
      public:
	/* transport is borrowed (may be null: every operation is BASEAPI_INVALID). */
	explicit FPAPI_SerialMOCAdvFPModule(BaseAPIEx_SerialFPModule *transport);
	~FPAPI_SerialMOCAdvFPModule() override;

      protected:
	/* Start commands: one plain exchange with the caller's context. */
	COSRet exchange(void *handle, const _cosDeviceContext *caller, Command command,
			const CmdSet_SModule &request, CmdSet_SModule &reply) override;
};

#endif
