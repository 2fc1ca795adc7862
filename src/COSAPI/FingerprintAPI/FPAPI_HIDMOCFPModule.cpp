/*
 * Adapts the shared match-on-chip logic to a HID transport. The constructor hands FPAPI_MOCModule
 * a profile that needs the feature flag for identification, has the short index table and allows
 * image kinds up to 2. exchange then sends each request through the borrowed BaseAPIEx_HIDKey. It
 * gives each request a default read bound chosen per command and, for images only, a fixed 60 s
 * context time-out.
 */
#include "COSAPI/FingerprintAPI/FPAPI_HIDMOCFPModule.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDKey.h"
#include "COSAPI/FingerprintAPI/MOCModuleWire.h"

namespace {

FPAPI_MOCModule::Profile hidProfile()
{
	FPAPI_MOCModule::Profile p;
	p.identifyNeedsFeature = true;
	p.indexTableBytes = cosapi::mocwire::kShortIndexTable;
	p.maxImageKind = 2;
	return p;
}

constexpr uint64_t kImageMs = 60000;
constexpr uint64_t kVerifyStateRecordMs = 900;
constexpr uint64_t kAbortRecordMs = 1000;

/* The read's bound when the caller gives no time-out. */
uint64_t boundOf(FPAPI_MOCModule::Command command)
{
	using C = FPAPI_MOCModule::Command;
	switch (command) {
	case C::Delete:
	case C::Calibrate:
		return 10000;
	default:
		return 5000;
	}
}

} /* namespace */

FPAPI_HIDMOCFPModule::FPAPI_HIDMOCFPModule(BaseAPIEx_HIDKey *transport)
	: FPAPI_MOCModule(hidProfile()), transport_(transport)
{
}

FPAPI_HIDMOCFPModule::~FPAPI_HIDMOCFPModule() = default;

COSRet FPAPI_HIDMOCFPModule::exchange(void *handle, const _cosDeviceContext *caller,
				      Command command, const CmdSet_SModule &request,
				      CmdSet_SModule &reply)
{
	ProtocalParam_HIDKey param;
	uint64_t recordMs = 0;
	if (command == Command::Abort)
		recordMs = kAbortRecordMs;
	else if (command == Command::VerifyState)
		recordMs = kVerifyStateRecordMs;
	// Record bounds win over command bounds: Abort gives 1000 ms, VerifyState 900 ms, Delete and
	// Calibrate 10000 ms, and any other command 5000 ms.
	param.defaultTimeout = recordMs ? recordMs : boundOf(command);

	_cosDeviceContext local;
	const _cosDeviceContext *context =
		timedContext(caller, command == Command::Image ? kImageMs : 0, 0, local);
	return transport_->sendCommand(static_cast<DevHandle *>(handle), context,
				       transport_->getActiveCryptParam(), nullptr, &param, &request,
				       &reply);
}

const COSFeature_FPModule *FPAPI_HIDMOCFPModule::moduleFeature() const
{
	// Without a transport there is no feature to report, so the result is null.
	return transport_ ? transport_->getModuleFeature() : nullptr;
}
