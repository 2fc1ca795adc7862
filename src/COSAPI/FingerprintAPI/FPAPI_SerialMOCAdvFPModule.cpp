#include "COSAPI/FingerprintAPI/FPAPI_SerialMOCAdvFPModule.h"

#include "COSAPI/COSAPI.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialFPModule.h"
#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "COSAPI/FingerprintAPI/MOCModuleWire.h"

FPAPI_SerialMOCAdvFPModule::FPAPI_SerialMOCAdvFPModule(BaseAPIEx_SerialFPModule *transport)
    : FPAPI_SerialMOCFPModule(transport), link_(transport), workers_(link_)
{
}

FPAPI_SerialMOCAdvFPModule::~FPAPI_SerialMOCAdvFPModule() = default;

namespace
{

constexpr uint64_t kEnrolStartPauseMs = 500;

} /* namespace */

COSRet FPAPI_SerialMOCAdvFPModule::exchange(void *handle, const _cosDeviceContext *caller,
					    Command command, const CmdSet_SModule &request,
					    CmdSet_SModule &reply)
{
	if (command != Command::Start)
		return FPAPI_SerialMOCFPModule::exchange(handle, caller, command, request, reply);
	if (request.getCommand() == cosapi::mocwire::kCmdEnroll)
		cosapi::seam::clock().sleepUs(kEnrolStartPauseMs * 1000);
	ProtocalParam_SerialFPModule param;
	return transport()->sendCommand(static_cast<DevHandle *>(handle), caller,
					transport()->getActiveCryptParam(), nullptr, &param,
					&request, &reply);
}

COSRet FPAPI_SerialMOCAdvFPModule::enrollFP(void *handle, void *context,
					    const _COSAPI_EnrollFPMessage *message)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	if (!message)
		return COS_ARGUMENTBAD;
	return workers_.enrol(handle, context, [&] {
		return FPAPI_SerialMOCFPModule::enrollFP(handle, context, message);
	});
}

COSRet FPAPI_SerialMOCAdvFPModule::getEnrollFPState(void *, void *,
						    const _COSAPI_GetFPStatusParam *,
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

COSRet FPAPI_SerialMOCAdvFPModule::verifyFP(void *handle, void *context,
					    const _COSAPI_VerifyFPMessage *message)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	if (!message)
		return COS_ARGUMENTBAD;
	return workers_.verify(handle, context, [&] {
		return FPAPI_SerialMOCFPModule::verifyFP(handle, context, message);
	});
}

COSRet FPAPI_SerialMOCAdvFPModule::getVerifyFPState(void *, void *,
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
	if (results) {
		COSRet ret = COSAPI_InitFPRecord_Index(&results->record, slot);
		if (ret != COS_OK)
			return ret;
		results->value = score;
	}
	*count = 1;
	return COS_OK;
}

COSRet FPAPI_SerialMOCAdvFPModule::abortFP(void *handle, void *context)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	return workers_.abort(handle, context);
}
