/*
 * Adapts the match-on-chip base to the serial fingerprint transport. The profile sets a short
 * index table and makes the chunked image kind the highest. timeoutOf picks a fixed time-out for
 * each command, and exchange wraps the caller's context through timedContext before one
 * sendCommand that also passes the base's parser. moduleFeature reads the transport's feature and
 * returns null when no transport was given.
 */
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOCFPModule.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialFPModule.h"
#include "COSAPI/FingerprintAPI/MOCModuleWire.h"

namespace {

FPAPI_MOCModule::Profile serialProfile()
{
	FPAPI_MOCModule::Profile p;
	p.identifyNeedsFeature = true;
	p.indexTableBytes = cosapi::mocwire::kShortIndexTable;
	p.maxImageKind = cosapi::mocwire::kImageKindChunked;
	return p;
}

/* 0: the caller's context as it is. */
uint64_t timeoutOf(FPAPI_MOCModule::Command command)
{
	using C = FPAPI_MOCModule::Command;
	switch (command) {
	case C::Start:
	case C::IndexTable:
	case C::SysPara:
	case C::Compare:
		return 300;
	case C::State:
	case C::VerifyState:
		return 800;
	case C::Abort: return 1000;
	case C::Calibrate: return 5000;
	case C::Image: return 60000;
	case C::Delete:
	case C::ImageChunk:
		break;
	}
	return 0;
}

} /* namespace */

FPAPI_SerialMOCFPModule::FPAPI_SerialMOCFPModule(BaseAPIEx_SerialFPModule *transport)
	: FPAPI_MOCModule(serialProfile()), transport_(transport)
{
}

FPAPI_SerialMOCFPModule::~FPAPI_SerialMOCFPModule() = default;

COSRet FPAPI_SerialMOCFPModule::exchange(void *handle, const _cosDeviceContext *caller,
					 Command command, const CmdSet_SModule &request,
					 CmdSet_SModule &reply)
{
	_cosDeviceContext local;
	const _cosDeviceContext *context = timedContext(caller, timeoutOf(command), 0, local);
	ProtocalParam_SerialFPModule param;
	return transport_->sendCommand(static_cast<DevHandle *>(handle), context,
				       transport_->getActiveCryptParam(), nullptr, &param, &request,
				       &reply, parser());
}

const COSFeature_FPModule *FPAPI_SerialMOCFPModule::moduleFeature() const
{
	return transport_ ? transport_->getFeature() : nullptr;
}
