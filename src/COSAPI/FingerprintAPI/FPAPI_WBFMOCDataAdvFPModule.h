/* Data-area match-on-chip modules on the vendor-class USB (WBF) transport
 * whose firmware answers the state query only when it has something to
 * report: the state queries take what a worker thread stored
 * (MOCStatusWorkers); a completed enrolment stores its UUID record, and
 * records come back as index or data records as the caller's record asks. */
#ifndef COSAPI_FINGERPRINTAPI_FPAPI_WBFMOCDATAADVFPMODULE_H
#define COSAPI_FINGERPRINTAPI_FPAPI_WBFMOCDATAADVFPMODULE_H

#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCDataFPModule.h"
#include "COSAPI/FingerprintAPI/MOCStatusLink_WBF.h"
#include "COSAPI/FingerprintAPI/MOCPolledFPModule.h"

class FPAPI_WBFMOCDataAdvFPModule
    : public MOCPolledFPModule<FPAPI_WBFMOCDataFPModule, MOCStatusLink_WBF>
{
      public:
	/* transport is borrowed (may be null: every operation is BASEAPI_INVALID). */
	explicit FPAPI_WBFMOCDataAdvFPModule(BaseAPIEx_WBFKey *transport);
	~FPAPI_WBFMOCDataAdvFPModule() override;
};

#endif
