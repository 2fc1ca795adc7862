#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCDataAdvFPModule.h"

#include "COSAPI/COSAPI.h"

FPAPI_WBFMOCDataAdvFPModule::FPAPI_WBFMOCDataAdvFPModule(BaseAPIEx_WBFKey *transport)
    : FPAPI_WBFMOCDataFPModule(transport, false), link_(transport), workers_(link_)
{
}

FPAPI_WBFMOCDataAdvFPModule::~FPAPI_WBFMOCDataAdvFPModule() = default;

COSRet FPAPI_WBFMOCDataAdvFPModule::enrollFP(void *handle, void *context,
					     const _COSAPI_EnrollFPMessage *message)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	if (!message)
		return COS_ARGUMENTBAD;
	return workers_.enrol(handle, context, [&] {
		return FPAPI_WBFMOCDataFPModule::enrollFP(handle, context, message);
	});
}

COSRet FPAPI_WBFMOCDataAdvFPModule::getEnrollFPState(void *handle, void *context,
						     const _COSAPI_GetFPStatusParam *,
						     _COSAPI_FPRecord *record)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	ret = workers_.takeEnrolStatus();
	if (ret != COS_OK)
		return ret;
	return finishEnrolment(handle, context, record);
}

COSRet FPAPI_WBFMOCDataAdvFPModule::verifyFP(void *handle, void *context,
					     const _COSAPI_VerifyFPMessage *message)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	if (!message)
		return COS_ARGUMENTBAD;
	return workers_.verify(handle, context, [&] {
		return FPAPI_WBFMOCDataFPModule::verifyFP(handle, context, message);
	});
}

COSRet FPAPI_WBFMOCDataAdvFPModule::getVerifyFPState(void *handle, void *context,
						     const _COSAPI_GetFPStatusParam *,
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
	COSRet ret = describeMatch(handle, context, slot, score, results);
	if (ret == COS_OK)
		*count = 1;
	return ret;
}

COSRet FPAPI_WBFMOCDataAdvFPModule::abortFP(void *handle, void *context)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	return workers_.abort(handle, context);
}
