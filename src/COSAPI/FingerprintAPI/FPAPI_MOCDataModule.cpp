/*
 * Extends the match-on-chip module logic with UUID data records. Each slot has a fixed-size record
 * in a module data area, which is read and written as one contiguous range through the area
 * commands. A data-kind fingerprint record carries the slot as two big-endian bytes followed by
 * the UUID. enrollFP draws a random UUID before delegating, and getEnrollFPState writes it once
 * the state query succeeds. Verify, list, delete and compare translate between data and index
 * records. When LED actions are on, each operation schedules a start or stop hook on the
 * process-wide ActionManager, which cancels any earlier pending hook.
 */
#include "COSAPI/FingerprintAPI/FPAPI_MOCDataModule.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstring>

#include "COSAPI/COSAPI.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/FingerprintAPI/ActionManager.h"
#include "COSAPI/FingerprintAPI/MOCModuleWire.h"

using namespace cosapi::mocwire;

namespace {

/* LED delays of the hooks, milliseconds. */
constexpr uint64_t kLedDelayMs = 10;
// The end of verification waits 3 s before its stop hook, against 10 ms for the other hooks.
constexpr uint64_t kLedVerifyEndDelayMs = 3000;

/* A data record: slot (2 bytes, big-endian) and the UUID. */
constexpr size_t kSlotBytes = 2;
// This is the longest data record accepted or built: 2 slot bytes plus kMaxUuid.
constexpr size_t kMaxDataRecord = kSlotBytes + _UUIDRecord::kMaxUuid;

/* The area command's offset and length are 16-bit. */
constexpr uint64_t kAreaLimit = 0x10000;

// These are finger-placement outcomes of an enrol state query. With enrolLedQuietOnFingerCodes
// set, they do not schedule a stop hook.
bool fingerCode(COSRet ret)
{
	switch (ret) {
	case COS_DEV_FP_NO_FINGER:
	case COS_DEV_FP_NOT_FULL_FINGER:
	case COS_DEV_FP_BAD_IMAGE:
	case COS_DEV_FP_REDUNDANT:
	case COS_DEV_FP_GOOD_FINGER:
	case COS_DEV_FP_NOT_FULL_FINGER_ACCEPT:
	case COS_DEV_FP_SIMILAR:
	case COS_DEV_FP_MULTI_FINGER:
		return true;
	default:
		return false;
	}
}

// These results mean the operation is still going on, so they never schedule a stop hook.
bool stillRunning(COSRet ret)
{
	return ret == COS_DEV_WAITING || ret == COS_DEV_FP_WAIT_FINGEROFF;
}

} /* namespace */

FPAPI_MOCDataModule::FPAPI_MOCDataModule(const Profile &profile, const DataProfile &data,
					 bool ledActions)
	: FPAPI_MOCModule(profile), data_(data), led_(ledActions)
{
}

FPAPI_MOCDataModule::~FPAPI_MOCDataModule() = default;

// Both hooks return 0 and ignore their arguments. scheduleLed runs them later through
// ActionManager.
int FPAPI_MOCDataModule::led_start(void *, void *)
{
	return 0;
}

int FPAPI_MOCDataModule::led_stop(void *, void *)
{
	return 0;
}

void FPAPI_MOCDataModule::scheduleLed(uint32_t type, uint64_t delayMs, void *handle,
				      void *context) const
{
	// Without LED actions nothing is scheduled, and hooks already pending are left as they are.
	if (!led_)
		return;
	auto hook = type == ActionManager::ACTION_START ? &led_start : &led_stop;
	// The id and the scheduling result are discarded. Even a failed id draw or thread start leaves
	// earlier hooks cancelled.
	uint32_t id = 0;
	(void)ActionManager::instance().start_new_action(
		type, delayMs, [hook, handle, context] { (void)hook(handle, context); }, id);
}

COSRet FPAPI_MOCDataModule::slotOf(const _COSAPI_FPRecord &record, uint64_t &slot)
{
	// An index record names its slot directly. A data record is decoded and its stored slot taken,
	// and slot is left untouched on failure.
	if (record.kind == COSAPI_FPDATA_INDEX) {
		slot = record.index;
		return COS_OK;
	}
	_UUIDRecord stored;
	COSRet ret = fpRecord2UUID(&record, stored);
	if (ret == COS_OK)
		slot = stored.slot;
	return ret;
}

COSRet FPAPI_MOCDataModule::fpRecord2UUID(const _COSAPI_FPRecord *record, _UUIDRecord &out)
{
	// Records of 2 to kMaxDataRecord bytes are accepted; exactly 2 bytes gives an empty UUID.
	if (!record || record->kind != COSAPI_FPDATA_DATA || !record->data ||
	    record->length < kSlotBytes || record->length > kMaxDataRecord)
		return COS_ARGUMENTBAD;
	cosapi::ByteReader r(record->data, record->length);
	_UUIDRecord converted;
	uint16_t slot = 0;
	// The slot is big-endian, so bytes 0x01 0x02 give slot 258.
	r.be16(slot);
	converted.slot = slot;
	converted.length = static_cast<uint8_t>(record->length - kSlotBytes);
	r.bytes(converted.uuid, converted.length);
	out = converted;
	return COS_OK;
}

COSRet FPAPI_MOCDataModule::uuid2FPRecord(uint64_t slot, const unsigned char *uuid, size_t length,
					  _COSAPI_FPRecord *record)
{
	// The slot is cut to 16 bits when written, so slot 65537 is stored as 1.
	if (!record || !uuid || length > _UUIDRecord::kMaxUuid)
		return COS_ARGUMENTBAD;
	unsigned char bytes[kMaxDataRecord];
	cosapi::ByteWriter w(bytes, sizeof(bytes));
	w.be16(static_cast<uint16_t>(slot));
	w.bytes(uuid, length);
	// w.size() is the written count, 2 plus length.
	return COSAPI_InitFPRecord_Data(record, bytes, w.size());
}

COSRet FPAPI_MOCDataModule::newPendingRecord(uint64_t slot, _UUIDRecord &out)
{
	_UUIDRecord record;
	// The record holds only the slot and a fresh random UUID of kUuidLength. out is written only
	// when the random draw succeeded.
	record.slot = static_cast<uint16_t>(slot);
	record.length = _UUIDRecord::kUuidLength;
	if (RAND_bytes(record.uuid, _UUIDRecord::kUuidLength) != 1)
		return COS_CRYPTO_FAIL;
	out = record;
	return COS_OK;
}

COSRet FPAPI_MOCDataModule::readArea(void *handle, void *context, uint64_t first, uint64_t last,
				     std::vector<uint8_t> &bytes)
{
	// Records are kSize bytes each, so slots first..last form one byte range. With first 2 and
	// last 4, the range starts at 2*kSize and spans 3*kSize. Offset and length must each stay
	// below 0x10000 to fit their 16-bit fields.
	const uint64_t offset = first * _UUIDRecord::kSize;
	const uint64_t length = (last - first + 1) * _UUIDRecord::kSize;
	if (last < first || offset >= kAreaLimit || length >= kAreaLimit)
		return COS_ARGUMENTBAD;
	unsigned char payload[4];
	cosapi::ByteWriter w(payload, sizeof(payload));
	w.be16(static_cast<uint16_t>(offset));
	w.be16(static_cast<uint16_t>(length));
	CmdSet_SModule reply;
	COSRet ret = run(handle, context, Command::IndexTable, kCmdDataRead, payload,
			 sizeof(payload), reply);
	if (ret != COS_OK)
		return ret;
	cosapi::ByteReader r(reply.getResponseData(), reply.getResponseLength());
	bytes.resize(length);
	// A reply shorter than the requested range is refused; extra bytes are ignored.
	if (!r.bytes(bytes.data(), bytes.size()))
		return COS_IN_DATA_INVALID;
	return COS_OK;
}

COSRet FPAPI_MOCDataModule::readUUIDRecords(void *handle, void *context,
					    std::vector<uint64_t> &ids,
					    std::vector<_UUIDRecord> &out)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	if (ids.empty())
		return COS_ARGUMENTBAD;
	out.clear();
	// Sorting makes the range run from the smallest to the largest id. The caller's vector is
	// reordered, and out follows the sorted order.
	std::sort(ids.begin(), ids.end());
	const uint64_t first = ids.front();
	const uint64_t last = ids.back();

	std::vector<uint8_t> area;
	ret = readArea(handle, context, first, last, area);
	// A module without the area command yields a default record for every id, reported as success.
	if (ret == COS_COMMAND_INVALID) {
		for (uint64_t id : ids)
			out.push_back(_UUIDRecord::defaultFor(static_cast<uint16_t>(id)));
		return COS_OK;
	}
	if (ret != COS_OK)
		return ret;

	for (uint64_t id : ids) {
		_UUIDRecord record;
		// Duplicate ids each get their own copy of the same stored record.
		const uint8_t *stored = area.data() + (id - first) * _UUIDRecord::kSize;
		/* A record naming another slot, or one whose length does not
		 * fit its field, stands for no record. */
		if (!_UUIDRecord::decode(stored, record) || record.slot != static_cast<uint16_t>(id))
			record = _UUIDRecord::defaultFor(static_cast<uint16_t>(id));
		out.push_back(record);
	}
	return COS_OK;
}

COSRet FPAPI_MOCDataModule::writeUUIDRecords(void *handle, void *context,
					     std::vector<_UUIDRecord> &records)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	if (records.empty())
		return COS_ARGUMENTBAD;
	/* Stable: for equal slots the later record of the list wins. */
	std::stable_sort(records.begin(), records.end(),
			 [](const _UUIDRecord &a, const _UUIDRecord &b) { return a.slot < b.slot; });
	// first and last bound the area that is read back, patched and rewritten whole. Records inside
	// the range but not in the list keep their stored bytes.
	const uint64_t first = records.front().slot;
	const uint64_t last = records.back().slot;

	std::vector<uint8_t> area;
	ret = readArea(handle, context, first, last, area);
	if (ret == COS_COMMAND_INVALID) {
		// Without area commands nothing is written. Each record's UUID is overwritten with the
		// default byte and success is returned.
		for (_UUIDRecord &record : records)
			std::memset(record.uuid, _UUIDRecord::kDefaultUuidByte, record.length);
		return COS_OK;
	}
	if (ret != COS_OK)
		return ret;

	// Records are patched in sorted order, so for equal slots the one later in the caller's list
	// lands last.
	for (const _UUIDRecord &record : records)
		record.encode(area.data() + (record.slot - first) * _UUIDRecord::kSize);

	// The payload is the offset and the length, each 16-bit big-endian, followed by the area.
	// readArea has already checked that both fit.
	std::vector<uint8_t> payload(4 + area.size());
	cosapi::ByteWriter w(payload.data(), payload.size());
	w.be16(static_cast<uint16_t>(first * _UUIDRecord::kSize));
	w.be16(static_cast<uint16_t>(area.size()));
	w.bytes(area.data(), area.size());
	return run(handle, context, Command::IndexTable, kCmdDataWrite, payload.data(),
		   payload.size());
}

COSRet FPAPI_MOCDataModule::enrollFP(void *handle, void *context,
				     const _COSAPI_EnrollFPMessage *message)
{
	COSRet ret = checkObjects();
	_UUIDRecord prepared;
	// Only index targets are enrolled, and the slot comes from target.index.
	if (ret == COS_OK && (!message || message->target.kind != COSAPI_FPDATA_INDEX))
		ret = COS_ARGUMENTBAD;
	// The UUID is drawn before the module starts enrolling, so a failed random draw sends nothing.
	if (ret == COS_OK)
		ret = newPendingRecord(message->target.index, prepared);
	if (ret == COS_OK)
		ret = FPAPI_MOCModule::enrollFP(handle, context, message);
	// pending_ changes only on success, so a failed start keeps the previous pending record.
	if (ret == COS_OK)
		pending_ = prepared;
	// This runs on every path, including a checkObjects failure: a start hook on success and a
	// stop hook otherwise.
	scheduleLed(ret == COS_OK ? ActionManager::ACTION_START : ActionManager::ACTION_STOP,
		    kLedDelayMs, handle, context);
	return ret;
}

COSRet FPAPI_MOCDataModule::finishEnrolment(void *handle, void *context, _COSAPI_FPRecord *record)
{
	// This uses whatever pending_ holds, which is set by the last successful enrollFP.
	std::vector<_UUIDRecord> written{ pending_ };
	COSRet ret = writeUUIDRecords(handle, context, written);
	// A null record still gets the UUID written.
	if (ret != COS_OK || !record)
		return ret;
	// The reported slot is enrolmentSlot()'s, and the caller's record kind chooses data or index
	// output.
	const uint64_t slot = enrolmentSlot();
	if (record->kind == COSAPI_FPDATA_DATA)
		return uuid2FPRecord(slot, written.front().uuid, written.front().length, record);
	return COSAPI_InitFPRecord_Index(record, slot);
}

COSRet FPAPI_MOCDataModule::getEnrollFPState(void *handle, void *context,
					     const _COSAPI_GetFPStatusParam *,
					     _COSAPI_FPRecord *record)
{
	COSRet ret = checkObjects();
	if (ret == COS_OK) {
		CmdSet_SModule reply;
		// Only a COS_OK state leads on to the UUID write.
		ret = queryState(handle, context, Command::State, reply);
	}
	if (ret == COS_OK)
		ret = finishEnrolment(handle, context, record);
	// COS_DEV_WAITING keeps the LED as it is. COS_DEV_FP_NO_FINGER keeps it only with
	// enrolLedQuietOnFingerCodes set. Any other result, success included, schedules a stop.
	const bool quiet = stillRunning(ret) ||
			   (data_.enrolLedQuietOnFingerCodes && fingerCode(ret));
	if (!quiet)
		scheduleLed(ActionManager::ACTION_STOP, kLedDelayMs, handle, context);
	return ret;
}

COSRet FPAPI_MOCDataModule::verifyFP(void *handle, void *context,
				     const _COSAPI_VerifyFPMessage *message)
{
	/* The base sends index records: name each candidate by its slot and
	 * leave anything else for the base to refuse in its own order. */
	auto asIndex = [](const _COSAPI_FPRecord &record) {
		_COSAPI_FPRecord out = record;
		uint64_t slot = 0;
		if (record.kind == COSAPI_FPDATA_DATA) {
			// A data record that does not decode is passed on zeroed, not with its original kind.
			std::memset(&out, 0, sizeof(out));
			if (slotOf(record, slot) == COS_OK) {
				out.kind = COSAPI_FPDATA_INDEX;
				out.index = slot;
			}
		}
		return out;
	};

	COSRet ret;
	if (!message) {
		ret = FPAPI_MOCModule::verifyFP(handle, context, message);
	} else if (message->kind == COSAPI_VERIFY_ONE) {
		// The caller's message is copied and never modified.
		_COSAPI_VerifyFPMessage one = *message;
		one.record = asIndex(message->record);
		ret = FPAPI_MOCModule::verifyFP(handle, context, &one);
	} else if (message->kind == COSAPI_VERIFY_LIST && message->list.records) {
		std::vector<_COSAPI_FPRecord> candidates;
		candidates.reserve(message->list.count);
		for (uint64_t i = 0; i < message->list.count; ++i)
			candidates.push_back(asIndex(message->list.records[i]));
		_COSAPI_VerifyFPMessage list = *message;
		// An empty list keeps the caller's records pointer.
		if (!candidates.empty())
			list.list.records = candidates.data();
		ret = FPAPI_MOCModule::verifyFP(handle, context, &list);
	} else {
		ret = FPAPI_MOCModule::verifyFP(handle, context, message);
	}
	// Success schedules a start hook; any failure schedules a stop.
	scheduleLed(ret == COS_OK ? ActionManager::ACTION_START : ActionManager::ACTION_STOP,
		    kLedDelayMs, handle, context);
	return ret;
}

COSRet FPAPI_MOCDataModule::describeMatch(void *handle, void *context, uint64_t slot,
					  uint32_t score, _COSAPI_VerifyFPResult *result)
{
	// With no result there is nothing to describe, so this succeeds without reading anything.
	if (!result)
		return COS_OK;
	COSRet ret;
	// The kind of the caller's result record picks the form. Data reads the slot's UUID record,
	// which is a default record if the module lacks the area command.
	if (result->record.kind == COSAPI_FPDATA_DATA) {
		std::vector<uint64_t> ids{ slot };
		std::vector<_UUIDRecord> stored;
		ret = readUUIDRecords(handle, context, ids, stored);
		if (ret == COS_OK)
			ret = uuid2FPRecord(stored.front().slot, stored.front().uuid,
					    stored.front().length, &result->record);
	} else {
		ret = COSAPI_InitFPRecord_Index(&result->record, slot);
	}
	// The score is stored only when the record was built.
	if (ret == COS_OK)
		result->value = score;
	return ret;
}

COSRet FPAPI_MOCDataModule::getVerifyFPState(void *handle, void *context,
					     const _COSAPI_GetFPStatusParam *param,
					     _COSAPI_VerifyFPResult *results, size_t *count)
{
	_COSAPI_VerifyFPResult match;
	std::memset(&match, 0, sizeof(match));
	/* The caller's count is written only once the record is built. */
	size_t matched = 0;
	// The base fills a local match, whose record.index is taken as the slot. The caller's results
	// are filled only by describeMatch.
	COSRet ret = FPAPI_MOCModule::getVerifyFPState(handle, context, param, &match,
							count ? &matched : nullptr);
	if (ret == COS_OK) {
		ret = describeMatch(handle, context, match.record.index, match.value, results);
		if (ret == COS_OK)
			*count = 1;
	}
	// Any end of verification, success or failure, schedules the stop hook after 3 s.
	if (!stillRunning(ret))
		scheduleLed(ActionManager::ACTION_STOP, kLedVerifyEndDelayMs, handle, context);
	return ret;
}

COSRet FPAPI_MOCDataModule::getFPList(void *handle, void *context, _COSAPI_FPRecord *records,
				      size_t *count)
{
	if (!count)
		return COS_BASEAPI_INVALID;
	// With null records this is only a count query.
	if (!records)
		return readIndexTable(handle, context, nullptr, count);
	// The kind of the caller's first record decides the output form for the whole list.
	const bool wantData = records[0].kind == COSAPI_FPDATA_DATA;
	COSRet ret = readIndexTable(handle, context, records, count);
	if (ret != COS_OK || !wantData || *count == 0)
		return ret;

	std::vector<uint64_t> slots;
	for (size_t i = 0; i < *count; ++i) {
		// The slots are collected, and each entry is reset before it is rebuilt as a data record.
		slots.push_back(records[i].index);
		COSAPI_InitFPRecord(&records[i]);
	}
	std::vector<_UUIDRecord> stored;
	ret = readUUIDRecords(handle, context, slots, stored);
	if (ret != COS_OK)
		return ret;
	// readUUIDRecords sorts the slots, so the records come back in slot order rather than table
	// order.
	for (size_t i = 0; i < stored.size(); ++i) {
		ret = uuid2FPRecord(stored[i].slot, stored[i].uuid, stored[i].length, &records[i]);
		if (ret != COS_OK)
			return ret;
	}
	return COS_OK;
}

COSRet FPAPI_MOCDataModule::getFPListBios(void *handle, void *context, _COSAPI_FPRecord *records,
					  size_t *count)
{
	if (!count)
		return COS_BASEAPI_INVALID;
	// The BIOS table is read with its own command, and no data records are added.
	return readTable(handle, context, kCmdIndexTableBios, records, count);
}

COSRet FPAPI_MOCDataModule::deleteFP(void *handle, void *context, const _COSAPI_FPRecord *records,
				     size_t count)
{
	// Null records deletes everything, whatever count says.
	if (!records)
		return deleteAllCharacters(handle, context);
	// Deletion stops at the first failure, and earlier slots stay deleted.
	for (size_t i = 0; i < count; ++i) {
		uint64_t slot = 0;
		if (records[i].kind != COSAPI_FPDATA_INDEX && records[i].kind != COSAPI_FPDATA_DATA)
			return COS_ARGUMENTBAD;
		COSRet ret = slotOf(records[i], slot);
		if (ret == COS_OK)
			ret = deleteCharacter(handle, context, slot, 1);
		if (ret != COS_OK)
			return ret;
	}
	return COS_OK;
}

COSRet FPAPI_MOCDataModule::isFPRecordsEqual(void *handle, void *context,
					     const _COSAPI_FPRecord *a, const _COSAPI_FPRecord *b)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	if (!a || !b)
		return COS_ARGUMENTBAD;

	// Both sides are turned into data form in a two-record array so they compare byte for byte.
	_COSAPI_FPRecord *pair = nullptr;
	ret = COSAPI_NewFPRecord(2, &pair);
	if (ret != COS_OK)
		return ret;
	const _COSAPI_FPRecord *inputs[2] = { a, b };
	for (int i = 0; i < 2 && ret == COS_OK; ++i) {
		const _COSAPI_FPRecord &in = *inputs[i];
		if (in.kind == COSAPI_FPDATA_INDEX) {
			std::vector<uint64_t> ids{ in.index };
			std::vector<_UUIDRecord> stored;
			ret = readUUIDRecords(handle, context, ids, stored);
			if (ret == COS_OK)
				ret = uuid2FPRecord(stored.front().slot, stored.front().uuid,
						    stored.front().length, &pair[i]);
		} else if (in.kind == COSAPI_FPDATA_DATA) {
			// Data records are compared as given, so a data record equals an index record only
			// when its bytes match that slot's stored record.
			ret = COSAPI_CopyFPRecord(&pair[i], &in);
		} else {
			ret = COS_ARGUMENTBAD;
		}
	}
	if (ret == COS_OK) {
		const bool same = pair[0].length == pair[1].length &&
				  (pair[0].length == 0 ||
				   std::memcmp(pair[0].data, pair[1].data, pair[0].length) == 0);
		// Unequal records give COS_IN_DATA_INVALID rather than a status of their own.
		ret = same ? COS_OK : COS_IN_DATA_INVALID;
	}
	// The pair is freed on every path once it has been allocated.
	COSAPI_DeleteFPRecord(pair, 2);
	return ret;
}
