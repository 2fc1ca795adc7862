/*
 * Implements the finger operations shared by every match-on-chip family as single request/reply
 * commands. Each public call checks the transport and parser, builds a payload, and sends it
 * through run. run composes the request, lets the subclass's exchange carry it, and maps the
 * module's status byte to a COSRet. Enrolment and verification are started by one command and then
 * polled through queryState. enrollFP leaves its slot in enrolSlot_ for getEnrollFPState to
 * report. Index tables arrive as bitmaps that are decoded into index records, and chunked image
 * capture always ends with an abort.
 */
#include "COSAPI/FingerprintAPI/FPAPI_MOCModule.h"

#include <cstring>
#include <new>
#include <vector>

#include "COSAPI/BaseAPIEx.h"
#include "COSAPI/COSAPI.h"
#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/RecvParser_SModule.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/FingerprintAPI/MOCModuleWire.h"

using namespace cosapi::mocwire;

namespace {

const _cosDeviceContext *callerContext(const void *context)
{
	return static_cast<const _cosDeviceContext *>(context);
}

bool isIndexRecord(const _COSAPI_FPRecord &record)
{
	return record.kind == COSAPI_FPDATA_INDEX;
}

} /* namespace */

// The parser is created here and never replaced, so checkObjects fails with RECVPARSER_INVALID
// only if that allocation left it null.
FPAPI_MOCModule::FPAPI_MOCModule(const Profile &profile)
	: parser_(new RecvParser_SModule()), profile_(profile)
{
}

FPAPI_MOCModule::~FPAPI_MOCModule() = default;

COSRet FPAPI_MOCModule::checkObjects() const
{
	if (!hasTransport())
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	return COS_OK;
}

// Order of precedence: a table-fixed time-out, then the caller's own, then boundMs. For example,
// fixedMs 0, a caller without a time-out and boundMs 5000 give a copy with a 5000 ms time-out. The
// result may point at local, so local must outlive its use.
const _cosDeviceContext *FPAPI_MOCModule::timedContext(const _cosDeviceContext *caller,
						       uint64_t fixedMs, uint64_t boundMs,
						       _cosDeviceContext &local)
{
	if (!fixedMs && caller && caller->hasTimeout)
		return caller;
	if (!fixedMs && !boundMs)
		return caller;
	// local is initialised from the caller by init_cosctx before the time-out is forced on, so
	// only hasTimeout and timeout differ.
	BaseAPIEx::init_cosctx(caller, &local);
	local.hasTimeout = 1;
	local.timeout = fixedMs ? fixedMs : boundMs;
	return &local;
}

// Transport and compose failures are returned unchanged. Only a completed exchange has its status
// byte mapped through receiveData2COSRet, so module codes such as waiting or no finger come back
// as error returns.
COSRet FPAPI_MOCModule::run(void *handle, const void *context, Command command,
			    unsigned char code, const unsigned char *data, size_t length,
			    CmdSet_SModule &reply)
{
	CmdSet_SModule request;
	COSRet ret = request.compose(code, data, length);
	if (ret != COS_OK)
		return ret;
	// The reply is reset before each exchange, so one reply object can be reused across calls, as
	// queryState's retries and chunkedImage's polling do.
	ret = reply.resetInData();
	if (ret != COS_OK)
		return ret;
	ret = exchange(handle, callerContext(context), command, request, reply);
	if (ret != COS_OK)
		return ret;
	return RecvParser_SModule::receiveData2COSRet(reply.getStatus());
}

COSRet FPAPI_MOCModule::run(void *handle, const void *context, Command command,
			    unsigned char code, const unsigned char *data, size_t length)
{
	CmdSet_SModule reply;
	return run(handle, context, command, code, data, length, reply);
}

// A stateAttempts of 0 is treated as 1. With 3 attempts and the replies CRC, CRC, OK there are
// three exchanges and OK is returned. If every attempt fails the CRC, the CRC error is returned.
COSRet FPAPI_MOCModule::queryState(void *handle, const void *context, Command command,
				   CmdSet_SModule &reply)
{
	const unsigned attempts = profile_.stateAttempts ? profile_.stateAttempts : 1;
	COSRet ret = COS_COMMAND_CRC_ERROR;
	for (unsigned i = 0; i < attempts; ++i) {
		ret = run(handle, context, command, kCmdState, nullptr, 0, reply);
		if (ret != COS_COMMAND_CRC_ERROR)
			break;
	}
	return ret;
}

// Layout: slot high byte, slot low byte, count, a zero byte, and the option bits. Slot 0x0105 with
// count 3 gives 01 05 03 00 and the options. Only the low 16 bits of the slot and the low 8 of
// count go out.
COSRet FPAPI_MOCModule::enrollPayload(const _COSAPI_EnrollFPMessage &message,
				      unsigned char (&out)[5])
{
	if (!isIndexRecord(message.target))
		return COS_ARGUMENTBAD;
	const uint64_t slot = message.target.index;
	out[0] = static_cast<unsigned char>(slot >> 8);
	out[1] = static_cast<unsigned char>(slot);
	out[2] = static_cast<unsigned char>(message.count);
	out[3] = 0x00;
	out[4] = static_cast<unsigned char>((message.flagA ? kOptionFirst : 0) |
					    (message.flagB ? kOptionSecond : 0) |
					    (message.flagC ? kOptionThird : 0));
	return COS_OK;
}

COSRet FPAPI_MOCModule::enrollFP(void *handle, void *context,
				 const _COSAPI_EnrollFPMessage *message)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	if (!message)
		return COS_ARGUMENTBAD;
	unsigned char payload[kEnrollPayload];
	ret = enrollPayload(*message, payload);
	if (ret != COS_OK)
		return ret;
	// With slotBeforeStart the slot is recorded even when the start then fails. Otherwise it
	// changes only on an accepted start.
	if (profile_.slotBeforeStart)
		enrolSlot_ = message->target.index;
	ret = run(handle, context, Command::Start, kCmdEnroll, payload, sizeof(payload));
	if (ret == COS_OK)
		enrolSlot_ = message->target.index;
	return ret;
}

COSRet FPAPI_MOCModule::getEnrollFPState(void *handle, void *context,
					 const _COSAPI_GetFPStatusParam *, _COSAPI_FPRecord *record)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	CmdSet_SModule reply;
	ret = queryState(handle, context, Command::State, reply);
	if (ret != COS_OK)
		return ret;
	// The reply data is not parsed. Any non-OK state, including finger codes, is returned as is,
	// and the record is filled only after an OK state.
	return record ? COSAPI_InitFPRecord_Index(record, enrolSlot_) : COS_OK;
}

COSRet FPAPI_MOCModule::verifyFP(void *handle, void *context,
				 const _COSAPI_VerifyFPMessage *message)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	if (!message)
		return COS_ARGUMENTBAD;

	// Single verification sends the slot and param as two big-endian 16-bit values.
	if (message->kind == COSAPI_VERIFY_ONE) {
		if (!isIndexRecord(message->record))
			return COS_ARGUMENTBAD;
		unsigned char payload[kVerifyPayload];
		cosapi::ByteWriter w(payload, sizeof(payload));
		w.be16(static_cast<uint16_t>(message->record.index));
		w.be16(static_cast<uint16_t>(message->param));
		return run(handle, context, Command::Start, kCmdVerify, payload, sizeof(payload));
	}
	if (message->kind != COSAPI_VERIFY_LIST)
		return COS_ARGUMENTBAD;

	// The feature check comes before the candidates are validated, so an unsupported module
	// answers NOT_SUPPORTED even for a bad list.
	if (profile_.identifyNeedsFeature) {
		const COSFeature_FPModule *feature = moduleFeature();
		if (!feature || !feature->supportVerifyList)
			return COS_NOT_SUPPORTED;
	}
	if (!message->list.records)
		return COS_ARGUMENTBAD;
	std::vector<unsigned char> payload;
	payload.reserve(message->list.count);
	for (uint64_t i = 0; i < message->list.count; ++i) {
		const _COSAPI_FPRecord &candidate = message->list.records[i];
		if (!isIndexRecord(candidate))
			return COS_ARGUMENTBAD;
		// One byte per candidate: only the low 8 bits of each index are sent. An empty list sends
		// the command with no data.
		payload.push_back(static_cast<unsigned char>(candidate.index));
	}
	return run(handle, context, Command::Start, kCmdIdentify,
		   payload.empty() ? nullptr : payload.data(), payload.size());
}

COSRet FPAPI_MOCModule::getVerifyFPState(void *handle, void *context,
					 const _COSAPI_GetFPStatusParam *,
					 _COSAPI_VerifyFPResult *results, size_t *count)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	if (!count)
		return COS_ARGUMENTBAD;
	CmdSet_SModule reply;
	ret = queryState(handle, context, Command::VerifyState, reply);
	if (ret != COS_OK)
		return ret;

	cosapi::ByteReader r(reply.getResponseData(), reply.getResponseLength());
	uint16_t slot = 0;
	uint16_t value = 0;
	// The reply must start with a big-endian slot and score. Fewer than four bytes is
	// RECEIVE_DATA_INVALID, and any further bytes are ignored.
	if (!r.be16(slot) || !r.be16(value))
		return COS_RECEIVE_DATA_INVALID;
	if (results) {
		ret = COSAPI_InitFPRecord_Index(&results->record, slot);
		if (ret != COS_OK)
			return ret;
		results->value = value;
	}
	*count = 1;
	return COS_OK;
}

COSRet FPAPI_MOCModule::abortFP(void *handle, void *context)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	return run(handle, context, Command::Abort, kCmdAbort);
}

COSRet FPAPI_MOCModule::calibrateFP(void *handle, void *context)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	return run(handle, context, Command::Calibrate, kCmdCalibrate);
}

COSRet FPAPI_MOCModule::getFPList(void *handle, void *context, _COSAPI_FPRecord *records,
				  size_t *count)
{
	if (!count)
		return COS_BASEAPI_INVALID;
	return readIndexTable(handle, context, records, count);
}

COSRet FPAPI_MOCModule::readIndexTable(void *handle, void *context, _COSAPI_FPRecord *records,
				       size_t *count)
{
	return readTable(handle, context, kCmdIndexTable, records, count);
}

COSRet FPAPI_MOCModule::readTable(void *handle, const void *context, unsigned char code,
				  _COSAPI_FPRecord *records, size_t *count)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	if (!count)
		return COS_ARGUMENTBAD;
	CmdSet_SModule reply;
	ret = run(handle, context, Command::IndexTable, code, nullptr, 0, reply);
	if (ret != COS_OK)
		return ret;

	size_t tableBytes = reply.getResponseLength();
	// With a fixed table size, a shorter reply is invalid and a longer one is trimmed to that
	// size.
	if (profile_.indexTableBytes) {
		if (tableBytes < profile_.indexTableBytes)
			return COS_RECEIVE_DATA_INVALID;
		tableBytes = profile_.indexTableBytes;
	}
	cosapi::ByteReader table(reply.getResponseData(), tableBytes);
	size_t used = 0;
	// First pass: the number of set bits is the number of used slots.
	for (uint8_t byte = 0; table.u8(byte);)
		used += static_cast<size_t>(__builtin_popcount(byte));

	// A null array is a size query that writes nothing but the count.
	if (!records) {
		*count = used;
		return COS_OK;
	}
	// Nothing is written when the array is too small. The caller gets the needed count and
	// kIndexTableTooSmall.
	if (*count < used) {
		*count = used;
		return kIndexTableTooSmall;
	}
	size_t written = 0;
	table.seek(0);
	// Bit b of table byte k names slot k*kSlotsPerByte + b. A first byte of 0x05 yields slots 0
	// and 2.
	for (uint64_t base = 0; !table.atEnd(); base += kSlotsPerByte) {
		uint8_t byte = 0;
		table.u8(byte);
		for (unsigned bit = 0; bit < kSlotsPerByte; ++bit) {
			if (!(byte & (1u << bit)))
				continue;
			ret = COSAPI_InitFPRecord_Index(&records[written++], base + bit);
			if (ret != COS_OK)
				return ret;
		}
	}
	*count = written;
	return COS_OK;
}

COSRet FPAPI_MOCModule::deleteFP(void *handle, void *context, const _COSAPI_FPRecord *records,
				 size_t count)
{
	// With null records, count is ignored and the delete-all command is sent.
	if (!records)
		return deleteAllCharacters(handle, context);
	for (size_t i = 0; i < count; ++i) {
		if (!isIndexRecord(records[i]))
			return COS_ARGUMENTBAD;
		// Each record is one delete command covering a single slot.
		COSRet ret = deleteCharacter(handle, context, records[i].index, 1);
		if (ret != COS_OK)
			return ret;
	}
	return COS_OK;
}

COSRet FPAPI_MOCModule::deleteCharacter(void *handle, void *context, uint64_t first,
					uint64_t count)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	unsigned char payload[kDeletePayload];
	cosapi::ByteWriter w(payload, sizeof(payload));
	w.be16(static_cast<uint16_t>(first));
	w.be16(static_cast<uint16_t>(count));
	return run(handle, context, Command::Delete, kCmdDeleteRun, payload, sizeof(payload));
}

COSRet FPAPI_MOCModule::deleteAllCharacters(void *handle, void *context)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	return run(handle, context, Command::Delete, kCmdDeleteAll);
}

COSRet FPAPI_MOCModule::readSysPara(void *handle, void *context, _AutoModuleSysParam *param)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	if (!param)
		return COS_ARGUMENTBAD;
	CmdSet_SModule reply;
	ret = run(handle, context, Command::SysPara, kCmdSysPara, nullptr, 0, reply);
	if (ret != COS_OK)
		return ret;
	cosapi::ByteReader r(reply.getResponseData(), reply.getResponseLength());
	// A reply shorter than the parameter block is RECEIVE_DATA_INVALID. Bytes beyond it are
	// ignored.
	if (!r.bytes(param->bytes, sizeof(param->bytes)))
		return COS_RECEIVE_DATA_INVALID;
	return COS_OK;
}

COSRet FPAPI_MOCModule::getSensorImage(void *handle, void *context, unsigned char mode,
				       unsigned char *image, size_t *length)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	if (!length)
		return COS_ARGUMENTBAD;
	// The chunked kind is reachable only when the profile's maxImageKind admits it, because this
	// check comes first.
	if (mode > profile_.maxImageKind)
		return COS_NOT_SUPPORTED;
	if (mode == kImageKindChunked)
		return chunkedImage(handle, context, image, length);

	CmdSet_SModule reply;
	// The image command byte is kCmdImage0 plus the mode. A size query with a null image still
	// performs a full capture.
	ret = run(handle, context, Command::Image, static_cast<unsigned char>(kCmdImage0 + mode),
		  nullptr, 0, reply);
	if (ret != COS_OK)
		return ret;
	const size_t size = reply.getResponseLength();
	if (image) {
		// On BUFFER_TOO_SMALL the caller's length is left unchanged.
		if (*length < size)
			return COS_BUFFER_TOO_SMALL;
		if (size)
			std::memcpy(image, reply.getResponseData(), size);
	}
	*length = size;
	return COS_OK;
}

COSRet FPAPI_MOCModule::chunkedImage(void *handle, void *context, unsigned char *image,
				     size_t *length)
{
	auto capture = [&]() -> COSRet {
		COSRet ret = run(handle, context, Command::ImageChunk, kCmdImageChunkStart);
		if (ret != COS_OK)
			return ret;
		const unsigned char ask[] = { kChunkStateAsk, 0x00 };
		CmdSet_SModule reply;
		// Polling repeats for as long as the module reports waiting or a finger-placement code.
		// Any other status ends the wait, and a non-OK status aborts the capture.
		do {
			ret = run(handle, context, Command::ImageChunk, kCmdImageChunk, ask,
				  sizeof(ask), reply);
		} while (ret == COS_DEV_WAITING || ret == COS_DEV_FP_NO_FINGER ||
			 ret == COS_DEV_FP_NOT_FULL_FINGER || ret == COS_DEV_FP_WAIT_FINGEROFF);
		if (ret != COS_OK)
			return ret;
		uint8_t chunks = 0;
		cosapi::ByteReader state(reply.getResponseData(), reply.getResponseLength());
		// The first byte of the final state reply is the number of chunks to fetch. With zero
		// chunks the image is empty.
		if (!state.u8(chunks))
			return COS_IN_DATA_INVALID;

		std::vector<unsigned char> joined;
		try {
			// The reservation is an upper bound of kChunkMax bytes per chunk. A failed allocation
			// becomes HOST_MEMORY rather than an exception.
			joined.reserve(static_cast<size_t>(chunks) * kChunkMax);
		} catch (const std::bad_alloc &) {
			return COS_HOST_MEMORY;
		}
		for (unsigned i = 0; i < chunks; ++i) {
			const unsigned char fetch[] = { kChunkFetch, static_cast<unsigned char>(i) };
			ret = run(handle, context, Command::ImageChunk, kCmdImageChunk, fetch,
				  sizeof(fetch), reply);
			if (ret != COS_OK)
				return ret;
			const size_t size = reply.getResponseLength();
			// Each chunk is fetched by its index and may hold at most kChunkMax bytes. A larger
			// chunk ends the capture with IN_DATA_INVALID.
			if (size > kChunkMax)
				return COS_IN_DATA_INVALID;
			joined.insert(joined.end(), reply.getResponseData(),
				      reply.getResponseData() + size);
		}
		if (image) {
			if (*length < joined.size())
				return COS_BUFFER_TOO_SMALL;
			if (!joined.empty())
				std::memcpy(image, joined.data(), joined.size());
		}
		*length = joined.size();
		return COS_OK;
	};
	const COSRet result = capture();
	/* The module stays in capture mode until told otherwise. */
	(void)abortFP(handle, context);
	return result;
}
