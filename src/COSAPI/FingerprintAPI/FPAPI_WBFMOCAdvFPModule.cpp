#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCAdvFPModule.h"

#include "COSAPI/COSAPI.h"

FPAPI_WBFMOCAdvFPModule::FPAPI_WBFMOCAdvFPModule(BaseAPIEx_WBFKey *transport)
    : FPAPI_WBFMOCFPModule(transport), link_(transport), workers_(link_)
{
}

FPAPI_WBFMOCAdvFPModule::~FPAPI_WBFMOCAdvFPModule() = default;

COSRet FPAPI_WBFMOCAdvFPModule::enrollFP(void *handle, void *context,
					 const _COSAPI_EnrollFPMessage *message)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	if (!message)
		return COS_ARGUMENTBAD;
	return workers_.enrol(handle, context, [&] {
		return FPAPI_WBFMOCFPModule::enrollFP(handle, context, message);
	});
}

COSRet FPAPI_WBFMOCAdvFPModule::getEnrollFPState(void *, void *, const _COSAPI_GetFPStatusParam *,
						 _COSAPI_FPRecord *record)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	ret = workers_.takeEnrolStatus();
	if (ret != COS_OK)
		return ret;
	return record ? COSAPI_InitFPRecord_Index(record, enrolmentSlot()) : COS_OK;
}

COSRet FPAPI_WBFMOCAdvFPModule::verifyFP(void *handle, void *context,
					 const _COSAPI_VerifyFPMessage *message)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	if (!message)
		return COS_ARGUMENTBAD;
	return workers_.verify(handle, context, [&] {
		return FPAPI_WBFMOCFPModule::verifyFP(handle, context, message);
	});
}

COSRet FPAPI_WBFMOCAdvFPModule::getVerifyFPState(void *, void *, const _COSAPI_GetFPStatusParam *,
						 _COSAPI_VerifyFPResult *results, size_t *count)
{
	COSRet status = checkObjects();
	if (status != COS_OK)
		return status;
	if (!count)
		return COS_ARGUMENTBAD;
	uint16_t slot = 0;
	uint16_t score = 0;
	status = workers_.verifyStatus(slot, score);
	if (status != COS_OK)
		return status;
	if (results) {
		COSRet ret = COSAPI_InitFPRecord_Index(&results->record, slot);
		if (ret != COS_OK)
			return ret;
		results->value = score;
	}
	*count = 1;
	return COS_OK;
}

COSRet FPAPI_WBFMOCAdvFPModule::abortFP(void *handle, void *context)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	return workers_.abort(handle, context);
}
