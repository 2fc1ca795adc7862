/*
 * Serial data-area match-on-chip module. Its profile makes identify need the module feature, uses
 * no index table and allows image kinds up to 2. Each command is sent through the borrowed
 * transport under a context whose timeout is fixed per command.
 */
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOCDataFPModule.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialFPModule.h"
#include "COSAPI/FingerprintAPI/MOCDataTiming.h"

namespace {

FPAPI_MOCModule::Profile serialDataProfile()
{
	FPAPI_MOCModule::Profile p;
	p.identifyNeedsFeature = true;
	p.indexTableBytes = 0;
	p.maxImageKind = 2;
	return p;
}

} /* namespace */

FPAPI_SerialMOCDataFPModule::FPAPI_SerialMOCDataFPModule(BaseAPIEx_SerialFPModule *transport,
							 bool ledActions)
	: FPAPI_MOCDataModule(serialDataProfile(), DataProfile{ false }, ledActions),
	  transport_(transport)
{
}

FPAPI_SerialMOCDataFPModule::~FPAPI_SerialMOCDataFPModule() = default;

COSRet FPAPI_SerialMOCDataFPModule::exchange(void *handle, const _cosDeviceContext *caller,
					     Command command, const CmdSet_SModule &request,
					     CmdSet_SModule &reply)
{
	_cosDeviceContext local;
	// local may back the returned context, so it must stay alive until sendCommand returns; the
	// timeout comes from fixedTimeoutMs for the command, with 0 as the third argument.
	const _cosDeviceContext *context =
		timedContext(caller, cosapi::mocdata::fixedTimeoutMs(command), 0, local);
	ProtocalParam_SerialFPModule param;
	return transport_->sendCommand(static_cast<DevHandle *>(handle), context,
				       transport_->getActiveCryptParam(), nullptr, &param, &request,
				       &reply);
}

const COSFeature_FPModule *FPAPI_SerialMOCDataFPModule::moduleFeature() const
{
	// A null transport yields a null feature instead of a call through it.
	return transport_ ? transport_->getFeature() : nullptr;
}
