/*
 * Adapts the shared match-on-chip logic to the Halbo mass-storage transport. Its profile needs no
 * feature flag for identification, takes the enrolment slot before the start, allows chunked
 * images and repeats state queries up to kStateAttempts times. exchange picks a per-command
 * context time-out and asks for a 3500-byte read only for chunk fetches. It then sends everything
 * through the borrowed BaseAPIEx_HalboModule.
 */
#include "COSAPI/FingerprintAPI/FPAPI_HalboModule.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HalboModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_HalboModule.h"
#include "COSAPI/FingerprintAPI/MOCModuleWire.h"

namespace {

constexpr unsigned kStateAttempts = 11;
constexpr uint64_t kChunkReadLength = 3500;

FPAPI_MOCModule::Profile halboProfile()
{
	FPAPI_MOCModule::Profile p;
	p.identifyNeedsFeature = false;
	p.indexTableBytes = cosapi::mocwire::kShortIndexTable;
	p.maxImageKind = cosapi::mocwire::kImageKindChunked;
	p.slotBeforeStart = true;
	p.stateAttempts = kStateAttempts;
	return p;
}

uint64_t timeoutOf(FPAPI_MOCModule::Command command)
{
	using C = FPAPI_MOCModule::Command;
	// For example, State and VerifyState get 2000 ms and Image gets 60000 ms. Other commands get
	// 0, which keeps the caller's timing.
	if (command == C::State || command == C::VerifyState)
		return 2000;
	if (command == C::Image)
		return 60000;
	return 0;
}

} /* namespace */

FPAPI_HalboModule::FPAPI_HalboModule(BaseAPIEx_HalboModule *transport)
	: FPAPI_MOCModule(halboProfile()), transport_(transport)
{
}

FPAPI_HalboModule::~FPAPI_HalboModule() = default;

COSRet FPAPI_HalboModule::calibrateFP(void *handle, void *context)
{
	// This skips FPAPI_MOCModule and calls the FPAPI base directly. The header gives that result
	// as NOT_SUPPORTED with nothing sent.
	return FPAPI::calibrateFP(handle, context);
}

COSRet FPAPI_HalboModule::exchange(void *handle, const _cosDeviceContext *caller,
				   Command command, const CmdSet_SModule &request,
				   CmdSet_SModule &reply)
{
	_cosDeviceContext local;
	const _cosDeviceContext *context = timedContext(caller, timeoutOf(command), 0, local);
	ProtocalParam_HalboModule param;
	/* Only the chunk fetches and chunk-state polls read the larger block. */
	if (command == Command::ImageChunk && request.getCommand() == cosapi::mocwire::kCmdImageChunk) {
		param.hasReadLength = true;
		param.readLength = kChunkReadLength;
	}
	return transport_->sendCommand(static_cast<DevHandle *>(handle), context,
				       transport_->getActiveCryptParam(), nullptr, &param, &request,
				       &reply);
}

const COSFeature_FPModule *FPAPI_HalboModule::moduleFeature() const
{
	// Without a transport there is no feature, so the result is null.
	return transport_ ? transport_->getFeature() : nullptr;
}
