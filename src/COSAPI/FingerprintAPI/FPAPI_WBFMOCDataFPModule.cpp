/*
 * Adapts the data-area match-on-chip base to the WBF USB transport. Each exchange takes its fixed
 * time-out and its no-caller bound from the shared mocdata tables, builds the context through
 * timedContext, and sends one command with the transport's active channel parameters. Feature
 * lookups return null when there is no transport.
 */
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCDataFPModule.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "COSAPI/FingerprintAPI/MOCDataTiming.h"

namespace {

FPAPI_MOCModule::Profile wbfDataProfile()
{
	FPAPI_MOCModule::Profile p;
	p.identifyNeedsFeature = true;
	p.indexTableBytes = 0;
	p.maxImageKind = 2;
	return p;
}

} /* namespace */

FPAPI_WBFMOCDataFPModule::FPAPI_WBFMOCDataFPModule(BaseAPIEx_WBFKey *transport, bool ledActions)
	: FPAPI_MOCDataModule(wbfDataProfile(), DataProfile{ true }, ledActions),
	  transport_(transport)
{
}

FPAPI_WBFMOCDataFPModule::~FPAPI_WBFMOCDataFPModule() = default;

COSRet FPAPI_WBFMOCDataFPModule::exchange(void *handle, const _cosDeviceContext *caller,
					  Command command, const CmdSet_SModule &request,
					  CmdSet_SModule &reply)
{
	_cosDeviceContext local;
	const _cosDeviceContext *context =
		timedContext(caller, cosapi::mocdata::fixedTimeoutMs(command),
			     cosapi::mocdata::usbBoundMs(command), local);
	// A fresh protocol parameter object is built for every exchange, so no per-command state
	// carries over between calls.
	ProtocalParam_WBFKey param;
	return transport_->sendCommand(static_cast<DevHandle *>(handle), context,
				       transport_->getActiveCryptParam(), nullptr, &param, &request,
				       &reply);
}

const COSFeature_FPModule *FPAPI_WBFMOCDataFPModule::moduleFeature() const
{
	return transport_ ? transport_->getFeature() : nullptr;
}
