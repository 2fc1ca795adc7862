/*
 * Drives the fingerprint disk's controller through the sector link: each call checks ready() and
 * then sends one short command, reading any reply bytes it returns. Enrolment and verification are
 * started with a write and finished by the caller's polls. enrollFP must come before
 * getEnrollFPState, because the enrolled slot is found by comparing the list saved at enrol time
 * in before_ with the list read after the poll in after_. Slots travel as single bytes, so every
 * call that takes a record checks its index first.
 */
#include "COSAPI/Disk/FPAPI_FPDiskBase.h"

#include <cstring>

#include "COSAPI/COSAPI.h"
#include "COSAPI/CommandChannel/BaseAPIEx_Sector.h"
#include "COSAPI/CommandChannel/RecvParser_Velaro.h"
#include "COSAPI/Disk/FPDiskWire.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

using namespace cosapi::fpdisk;
using Bytes = FPDiskLink::Bytes;

namespace {

// The only record kind these calls accept; other kinds are refused as bad arguments.
constexpr int32_t kIndexRecord = 1;

// Appends the low 16 bits of value, high byte first: 300 gives 0x01 then 0x2C.
void putBe16(Bytes &out, size_t value)
{
	out.push_back(static_cast<unsigned char>(value >> 8));
	out.push_back(static_cast<unsigned char>(value));
}

/* Offset and length of a slot's name entry. */
Bytes nameAddress(uint64_t slot)
{
	Bytes body;
	// The entry's offset is the slot times the entry length, followed by the entry length itself,
	// both as two-byte values.
	putBe16(body, static_cast<size_t>(slot) * kNameEntryLength);
	putBe16(body, kNameEntryLength);
	return body;
}

} /* namespace */

// Without the flag, or without a transport, the link gets no cipher parameter.
FPAPI_FPDiskBase::FPAPI_FPDiskBase(BaseAPIEx_Sector *transport, bool enciphered)
	: link_(transport, enciphered && transport ? transport->getCryptParam() : nullptr),
	  parser_(std::make_unique<RecvParser_Velaro>()),
	  before_(kListCapacity),
	  after_(kListCapacity)
{
}

FPAPI_FPDiskBase::~FPAPI_FPDiskBase() = default;

COSRet FPAPI_FPDiskBase::ready() const
{
	if (!link_.transport())
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	return COS_OK;
}

COSRet FPAPI_FPDiskBase::readList(void *handle, void *context,
				  std::vector<_COSAPI_FPRecord> &list, size_t &count)
{
	// The list's full size is offered as the room, and getFPList writes back how many records it
	// filled.
	count = list.size();
	return getFPList(handle, context, list.data(), &count);
}

COSRet FPAPI_FPDiskBase::enrollFP(void *handle, void *context, const _COSAPI_EnrollFPMessage *)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	/* The disk picks the slot: the one that is new in the list afterwards. */
	ret = readList(handle, context, before_, beforeCount_);
	if (ret != COS_OK)
		return ret;
	return link_.write(handle, context, kCmdEnroll, {});
}

COSRet FPAPI_FPDiskBase::getEnrollFPState(void *handle, void *context,
					  const _COSAPI_GetFPStatusParam *,
					  _COSAPI_FPRecord *record)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	// Any status other than OK from the poll is passed back before the list is read, so after_
	// changes only once the poll succeeds.
	ret = link_.poll(handle, context);
	if (ret != COS_OK)
		return ret;
	ret = readList(handle, context, after_, afterCount_);
	if (ret != COS_OK)
		return ret;
	if (!record)
		return COS_OK;
	// Room for one differing record; after_ is passed first and before_ second.
	size_t found = 1;
	return FPAPI::findDiff(after_.data(), afterCount_, before_.data(), beforeCount_, record,
			       &found);
}

COSRet FPAPI_FPDiskBase::verifyFP(void *handle, void *context, const _COSAPI_VerifyFPMessage *)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	/* The disk matches against all of its fingers. */
	return link_.write(handle, context, kCmdVerify, {});
}

COSRet FPAPI_FPDiskBase::getVerifyFPState(void *handle, void *context,
					  const _COSAPI_GetFPStatusParam *,
					  _COSAPI_VerifyFPResult *results, size_t *count)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!count)
		return COS_ARGUMENTBAD;
	Bytes matched;
	// The poll's reply bytes are the matched slots, one byte each.
	ret = link_.poll(handle, context, &matched);
	if (ret != COS_OK)
		return ret;
	// *count is set to the match count before the output is checked, so a null or short array
	// still learns how many there are.
	const size_t n = matched.size();
	const size_t room = *count;
	*count = n;
	if (!results)
		return COS_OK;
	if (room < n)
		return COS_BUFFER_TOO_SMALL;
	/* Into the caller's records as every fingerprint API fills them: a
	 * record's old template bytes are freed, the other result fields kept. */
	for (size_t i = 0; i < n; ++i) {
		ret = COSAPI_InitFPRecord_Index(&results[i].record, matched[i]);
		if (ret != COS_OK)
			return ret;
	}
	return COS_OK;
}

COSRet FPAPI_FPDiskBase::abortFP(void *handle, void *context)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	return link_.write(handle, context, kCmdAbort, {});
}

COSRet FPAPI_FPDiskBase::calibrateFP(void *handle, void *context)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	return link_.command(handle, context, kCmdCalibrate, {});
}

COSRet FPAPI_FPDiskBase::getFPList(void *handle, void *context, _COSAPI_FPRecord *records,
				   size_t *count)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!count)
		return COS_ARGUMENTBAD;
	Bytes slots;
	// The list reply holds one slot number per byte.
	ret = link_.command(handle, context, kCmdList, {}, &slots);
	if (ret != COS_OK)
		return ret;
	const size_t n = slots.size();
	if (!records) {
		*count = n;
		return COS_OK;
	}
	if (*count < n) {
		*count = n;
		return COS_BUFFER_TOO_SMALL;
	}
	for (size_t i = 0; i < n; ++i) {
		ret = COSAPI_InitFPRecord_Index(&records[i], slots[i]);
		if (ret != COS_OK)
			return ret;
	}
	*count = n;
	return COS_OK;
}

COSRet FPAPI_FPDiskBase::deleteFP(void *handle, void *context, const _COSAPI_FPRecord *records,
				  size_t count)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	// With a null array the delete command goes out with no slot byte and count is not read.
	if (!records)
		return link_.command(handle, context, kCmdDelete, {});
	// Slots are deleted one command at a time; an invalid record stops the loop, leaving earlier
	// slots already deleted.
	for (size_t i = 0; i < count; ++i) {
		/* A slot travels as one byte: a larger index would name another. */
		if (records[i].kind != kIndexRecord || records[i].index >= kNamedSlots)
			return COS_ARGUMENTBAD;
		ret = link_.command(handle, context, kCmdDelete,
				    { static_cast<unsigned char>(records[i].index) });
		if (ret != COS_OK)
			return ret;
	}
	return COS_OK;
}

COSRet FPAPI_FPDiskBase::writeFPName(void *handle, void *context, const _COSAPI_FPRecord *record,
				     const char *name)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!record || !name || record->kind != kIndexRecord || record->index >= kNamedSlots)
		return COS_ARGUMENTBAD;
	const size_t length = std::strlen(name);
	if (length > kMaxNameLength)
		return COS_ARGUMENTBAD;
	// Body: two-byte offset and length, one length byte, the name, then zeros up to 4 +
	// kNameEntryLength bytes; a 2-byte name gives 7 bytes before the padding.
	Bytes body = nameAddress(record->index);
	body.push_back(static_cast<unsigned char>(length));
	body.insert(body.end(), name, name + length);
	body.resize(4 + kNameEntryLength, 0x00);
	return link_.command(handle, context, kCmdWriteName, body);
}

COSRet FPAPI_FPDiskBase::readFPName(void *handle, void *context, const _COSAPI_FPRecord *record,
				    char *name, size_t *length)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!name || !length || !record || record->kind != kIndexRecord ||
	    record->index >= kNamedSlots)
		return COS_ARGUMENTBAD;
	Bytes entry;
	ret = link_.command(handle, context, kCmdReadName, nameAddress(record->index), &entry);
	if (ret != COS_OK)
		return ret;
	cosapi::ByteReader reader(entry.data(), entry.size());
	uint8_t n = 0;
	const uint8_t *text = nullptr;
	// The entry starts with a length byte followed by that many name bytes; a length over
	// kMaxNameLength or a short entry is refused.
	if (!reader.u8(n) || n > kMaxNameLength || !reader.view(n, text))
		return COS_RECEIVE_DATA_INVALID;
	// Room counts the terminator: a 5-byte name needs 6. On a short buffer *length is left
	// unchanged.
	if (*length < static_cast<size_t>(n) + 1)
		return COS_BUFFER_TOO_SMALL;
	if (n)
		std::memcpy(name, text, n);
	name[n] = '\0';
	*length = static_cast<size_t>(n) + 1;
	return COS_OK;
}

COSRet FPAPI_FPDiskBase::getFPVerifyState(void *handle, void *context,
					  const _COSAPI_FPRecord *record, unsigned char *state)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	/* The selector keeps the slot in its high nibble: a larger slot would
	 * ask about another finger. */
	if (!state || !record || record->index >= kSelectorLimit)
		return COS_ARGUMENTBAD;
	// The slot goes in the selector's high nibble: slot 3 is sent as 0x30.
	ret = link_.command(handle, context, kCmdStateQuery,
			    { static_cast<unsigned char>(record->index << 4) });
	// A PIN-verify failure from the disk means this slot is not verified: state 0 and success.
	// Other errors leave state untouched.
	if (ret == COS_DEV_PIN_VERIFY_FAIL) {
		*state = 0;
		return COS_OK;
	}
	if (ret == COS_OK)
		*state = 1;
	return ret;
}
