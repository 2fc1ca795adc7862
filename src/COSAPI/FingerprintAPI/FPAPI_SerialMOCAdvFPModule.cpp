/*
 * Start commands go out in one transport exchange with the caller's context, and an enrolment
 * start is preceded by a fixed pause. Every other command goes through the polled base's exchange
 * unchanged.
 */
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOCAdvFPModule.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialFPModule.h"
#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "COSAPI/FingerprintAPI/MOCModuleWire.h"

FPAPI_SerialMOCAdvFPModule::FPAPI_SerialMOCAdvFPModule(BaseAPIEx_SerialFPModule *transport)
    : MOCPolledFPModule(transport)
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
		return MOCPolledFPModule::exchange(handle, caller, command, request, reply);
	// kEnrolStartPauseMs is in milliseconds while sleepUs takes microseconds, so 500 becomes
	// 500000.
	if (request.getCommand() == cosapi::mocwire::kCmdEnroll)
		cosapi::seam::clock().sleepUs(kEnrolStartPauseMs * 1000);
	ProtocalParam_SerialFPModule param;
	// Unlike the data module's exchange, the caller's context is passed through without deriving a
	// timed one.
	return transport()->sendCommand(static_cast<DevHandle *>(handle), caller,
					transport()->getActiveCryptParam(), nullptr, &param,
					&request, &reply);
}
