/* Match-on-chip modules on the vendor-class USB (WBF) transport whose
 * firmware answers the state query only when it has something to report:
 * the state queries take what a worker thread stored (MOCStatusWorkers);
 * everything else is the base's. Records come back as index records. */
#ifndef COSAPI_FINGERPRINTAPI_FPAPI_WBFMOCADVFPMODULE_H
#define COSAPI_FINGERPRINTAPI_FPAPI_WBFMOCADVFPMODULE_H

#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCFPModule.h"
#include "COSAPI/FingerprintAPI/MOCStatusLink_WBF.h"
#include "COSAPI/FingerprintAPI/MOCPolledFPModule.h"

class FPAPI_WBFMOCAdvFPModule
    : public MOCPolledFPModule<FPAPI_WBFMOCFPModule, MOCStatusLink_WBF>
{
      public:
	/* transport is borrowed (may be null: every operation is BASEAPI_INVALID). */
	explicit FPAPI_WBFMOCAdvFPModule(BaseAPIEx_WBFKey *transport);
	~FPAPI_WBFMOCAdvFPModule() override;
};

#endif
