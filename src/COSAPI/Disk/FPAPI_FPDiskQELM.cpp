/*
 * Fingerprint API of the QELM disk on top of the Lumo one: enrollFP sends the caller's slot with
 * the enrol command and remembers it, and getEnrollFPState reports that slot once a poll succeeds.
 */
#include "COSAPI/Disk/FPAPI_FPDiskQELM.h"

#include "COSAPI/COSAPI.h"
#include "COSAPI/Disk/FPDiskWire.h"

using namespace cosapi::fpdisk;

FPAPI_FPDiskQELM::FPAPI_FPDiskQELM(BaseAPIEx_LumoKV *transport) : FPAPI_LumoDisk(transport)
{
}

FPAPI_FPDiskQELM::~FPAPI_FPDiskQELM() = default;

COSRet FPAPI_FPDiskQELM::enrollFP(void *handle, void *context,
				  const _COSAPI_EnrollFPMessage *message)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	/* The slot travels as one byte: a larger index would enrol another
	 * slot than the one reported at the end. */
	if (!message || message->target.kind != 1 || message->target.index >= kNamedSlots)
		return COS_ARGUMENTBAD;
	// Stored before the command is sent, so a failed send still changes the slot reported later.
	enrolling_ = message->target.index;
	return link().write(handle, context, kCmdEnroll,
			    { static_cast<unsigned char>(message->target.index) });
}

COSRet FPAPI_FPDiskQELM::getEnrollFPState(void *handle, void *context,
					  const _COSAPI_GetFPStatusParam *,
					  _COSAPI_FPRecord *record)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	ret = link().poll(handle, context);
	if (ret != COS_OK)
		return ret;
	// A null record only polls.
	if (record)
		return COSAPI_InitFPRecord_Index(record, enrolling_);
	return COS_OK;
}
