/* Fingerprint API of the QELM fingerprint disk: the caller names the slot
 * of an enrolment, and the final poll reports that slot without reading
 * the finger list. */
#ifndef COSAPI_DISK_FPAPI_FPDISKQELM_H
#define COSAPI_DISK_FPAPI_FPDISKQELM_H

#include <cstdint>

#include "COSAPI/Disk/FPAPI_LumoDisk.h"

class FPAPI_FPDiskQELM : public FPAPI_LumoDisk
{
public:
	explicit FPAPI_FPDiskQELM(BaseAPIEx_LumoKV *transport);
	~FPAPI_FPDiskQELM() override;

	/* The target must be a slot index below 200. */
	COSRet enrollFP(void *handle, void *context, const _COSAPI_EnrollFPMessage *message) override;
	COSRet getEnrollFPState(void *handle, void *context, const _COSAPI_GetFPStatusParam *param,
				_COSAPI_FPRecord *record) override;

private:
	/* The slot of the last enrolment started here (0 before any). */
	uint64_t enrolling_ = 0;
};

#endif
