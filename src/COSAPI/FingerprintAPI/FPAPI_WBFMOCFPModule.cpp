/*
 * Adapts the match-on-chip base to the WBF USB transport and adds the firmware's own finger list
 * and an on-module record comparison. timingOf gives each command either a fixed time-out or a
 * bound for callers that give none. exchange feeds both values to timedContext and sends one
 * command carrying the transport's active channel parameters. getFPListBios and readIndexTable
 * choose between two table commands and share the base's readTable.
 */
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCFPModule.h"

#include "COSAPI/COSAPI.h"
#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "COSAPI/FingerprintAPI/MOCModuleWire.h"

using namespace cosapi::mocwire;

namespace {

FPAPI_MOCModule::Profile wbfProfile()
{
	FPAPI_MOCModule::Profile p;
	p.identifyNeedsFeature = true;
	p.indexTableBytes = 0;
	p.maxImageKind = 2;
	return p;
}

struct Timing {
	uint64_t fixedMs; /* 0: the caller's */
	uint64_t boundMs; /* when the caller gives none */
};

Timing timingOf(FPAPI_MOCModule::Command command)
{
	using C = FPAPI_MOCModule::Command;
	switch (command) {
	case C::State:
	case C::VerifyState:
		return { 5000, 0 };
	case C::Abort: return { 1000, 0 };
	case C::Calibrate: return { 5000, 0 };
	case C::Image: return { 60000, 0 };
	case C::Delete: return { 0, 10000 };
	case C::Start:
	case C::IndexTable:
	case C::SysPara:
	case C::Compare:
	case C::ImageChunk:
		break;
	}
	// Start, list, parameters, comparison and chunk reads all fall through to here: they take the
	// caller's time-out, or 5 s when the caller gives none.
	return { 0, 5000 };
}

} /* namespace */

FPAPI_WBFMOCFPModule::FPAPI_WBFMOCFPModule(BaseAPIEx_WBFKey *transport)
	: FPAPI_MOCModule(wbfProfile()), transport_(transport)
{
}

FPAPI_WBFMOCFPModule::~FPAPI_WBFMOCFPModule() = default;

COSRet FPAPI_WBFMOCFPModule::exchange(void *handle, const _cosDeviceContext *caller,
				      Command command, const CmdSet_SModule &request,
				      CmdSet_SModule &reply)
{
	const Timing timing = timingOf(command);
	_cosDeviceContext local;
	const _cosDeviceContext *context = timedContext(caller, timing.fixedMs, timing.boundMs, local);
	ProtocalParam_WBFKey param;
	return transport_->sendCommand(static_cast<DevHandle *>(handle), context,
				       transport_->getActiveCryptParam(), nullptr, &param, &request,
				       &reply);
}

const COSFeature_FPModule *FPAPI_WBFMOCFPModule::moduleFeature() const
{
	return transport_ ? transport_->getFeature() : nullptr;
}

COSRet FPAPI_WBFMOCFPModule::getFPListBios(void *handle, void *context, _COSAPI_FPRecord *records,
					   size_t *count)
{
	if (!count)
		return COS_BASEAPI_INVALID;
	// Selector 1 chooses the firmware's table.
	return readIndexTable(handle, context, 1, records, count);
}

COSRet FPAPI_WBFMOCFPModule::readIndexTable(void *handle, void *context, unsigned char selector,
					    _COSAPI_FPRecord *records, size_t *count)
{
	return readTable(handle, context, selector ? kCmdIndexTableBios : kCmdIndexTable, records,
			 count);
}

COSRet FPAPI_WBFMOCFPModule::isFPRecordsEqual(void *handle, void *context,
					      const _COSAPI_FPRecord *a, const _COSAPI_FPRecord *b)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	// Only index records can be compared; data records and null pointers are ARGUMENTBAD.
	if (!a || !b || a->kind != COSAPI_FPDATA_INDEX || b->kind != COSAPI_FPDATA_INDEX)
		return COS_ARGUMENTBAD;
	if (a->index == b->index)
		return COS_OK;
	// Each slot travels as its low byte, slot a first. Comparing slot 3 with slot 7 sends 03 07,
	// and the module's status decides the result.
	const unsigned char payload[kComparePayload] = { static_cast<unsigned char>(a->index),
							 static_cast<unsigned char>(b->index) };
	return run(handle, context, Command::Compare, kCmdCompare, payload, sizeof(payload));
}
