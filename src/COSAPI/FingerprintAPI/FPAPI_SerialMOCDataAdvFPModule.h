/* Data-area match-on-chip modules on a serial UART whose firmware answers
 * the state query only when it has something to report: the state queries
 * take what a worker thread stored (MOCStatusWorkers); a completed
 * enrolment stores its UUID record, and records come back as index or data
 * records as the caller's record asks. */
#ifndef COSAPI_FINGERPRINTAPI_FPAPI_SERIALMOCDATAADVFPMODULE_H
#define COSAPI_FINGERPRINTAPI_FPAPI_SERIALMOCDATAADVFPMODULE_H

#include "COSAPI/FingerprintAPI/FPAPI_SerialMOCDataFPModule.h"
#include "COSAPI/FingerprintAPI/MOCStatusLink_Serial.h"
#include "COSAPI/FingerprintAPI/MOCPolledFPModule.h"

class FPAPI_SerialMOCDataAdvFPModule
    : public MOCPolledFPModule<FPAPI_SerialMOCDataFPModule, MOCStatusLink_Serial>
{
      public:
	/* transport is borrowed (may be null: every operation is BASEAPI_INVALID). */
	explicit FPAPI_SerialMOCDataAdvFPModule(BaseAPIEx_SerialFPModule *transport);
	~FPAPI_SerialMOCDataAdvFPModule() override;
};

#endif
