/* Fingerprint records and the enrol, verify and result messages. Record
 * arrays are raw memory; the template bytes a record owns are arrays. */
#include <cstdlib>
#include <cstring>
#include <new>

#include "COSAPI/COSAPI.h"

namespace {

/* A new array of length bytes, copied from data when given. */
static_assert(sizeof(size_t) >= sizeof(uint64_t), "record lengths are 64-bit");

// At least one byte is always allocated, so a zero length still gives a non-null array. Bytes are
// value-initialised to zero, and data is copied only when it is given and length is nonzero. A
// buffer of length 0 is therefore a one-byte array with length 0.
unsigned char *newBytes(const unsigned char *data, uint64_t length)
{
	unsigned char *bytes = new (std::nothrow) unsigned char[length ? length : 1]();
	if (bytes && data && length)
		std::memcpy(bytes, data, length);
	return bytes;
}

// Only a data record owns its bytes, so an index record's storage is never passed to delete[].
void releaseData(_COSAPI_FPRecord &record)
{
	if (record.kind == COSAPI_FPDATA_DATA)
		delete[] record.data;
}

void makeEmpty(_COSAPI_FPRecord &record)
{
	std::memset(&record, 0, sizeof(record));
}

// The new array is allocated before the old one is released. A failed allocation leaves the record
// exactly as it was.
COSRet storeData(_COSAPI_FPRecord *record, const unsigned char *data, uint64_t length)
{
	unsigned char *bytes = newBytes(data, length);
	if (!bytes)
		return COS_HOST_MEMORY;
	releaseData(*record);
	record->kind = COSAPI_FPDATA_DATA;
	record->data = bytes;
	record->length = length;
	return COS_OK;
}

/* count elements of T, zero-filled raw memory; a count of 0 still gives a
 * distinct array so that the caller can tell success from failure. */
template<class T>
T *newArray(uint64_t count)
{
	// Requests whose byte size would overflow size_t are refused, and the caller reports this as
	// COS_HOST_MEMORY.
	if (count > SIZE_MAX / sizeof(T))
		return nullptr;
	// calloc zero-fills the array and matches the std::free in the Delete functions.
	return static_cast<T *>(std::calloc(count ? count : 1, sizeof(T)));
}

} /* namespace */

extern "C" {

COSRet COSAPI_InitFPRecord(_COSAPI_FPRecord *record)
{
	if (!record)
		return COS_ARGUMENTBAD;
	// Every byte of the record is cleared, including kind, data, length and index.
	makeEmpty(*record);
	return COS_OK;
}

COSRet COSAPI_InitFPRecord_Index(_COSAPI_FPRecord *record, uint64_t index)
{
	if (!record)
		return COS_ARGUMENTBAD;
	/* The record owns its template bytes: do not lose them. */
	if (record->kind == COSAPI_FPDATA_DATA) {
		// Without this delete, switching a data record to an index would leak its template bytes.
		delete[] record->data;
		record->length = 0;
	}
	record->kind = COSAPI_FPDATA_INDEX;
	record->index = index;
	return COS_OK;
}

COSRet COSAPI_InitFPRecord_Data(_COSAPI_FPRecord *record, const unsigned char *data,
				uint64_t length)
{
	if (!record || !data)
		return COS_ARGUMENTBAD;
	// The data form needs a source pointer, while COSAPI_InitFPRecord_Buffer below passes null to
	// get a zero-filled array.
	return storeData(record, data, length);
}

COSRet COSAPI_InitFPRecord_Buffer(_COSAPI_FPRecord *record, uint64_t length)
{
	if (!record)
		return COS_ARGUMENTBAD;
	return storeData(record, nullptr, length);
}

COSRet COSAPI_FreeFPRecord(_COSAPI_FPRecord *record)
{
	if (!record)
		return COS_ARGUMENTBAD;
	// The bytes are released first and the record is then cleared, so a second free finds a zeroed
	// record.
	releaseData(*record);
	makeEmpty(*record);
	return COS_OK;
}

COSRet COSAPI_CopyFPRecord(_COSAPI_FPRecord *destination, const _COSAPI_FPRecord *source)
{
	if (!destination || !source)
		return COS_ARGUMENTBAD;
	/* Freeing the destination first would free the source too. */
	if (destination == source)
		return source->kind == COSAPI_FPDATA_INDEX || source->kind == COSAPI_FPDATA_DATA
			       ? COS_OK
			       : COS_ARGUMENTBAD;
	/* A data record that claims bytes it does not hold cannot be copied. */
	if (source->kind == COSAPI_FPDATA_DATA && !source->data && source->length)
		return COS_ARGUMENTBAD;

	// From here on, any failure leaves destination empty rather than holding stale or shared
	// bytes.
	releaseData(*destination);
	makeEmpty(*destination);
	destination->kind = source->kind;
	switch (source->kind) {
	case COSAPI_FPDATA_INDEX:
		destination->index = source->index;
		return COS_OK;
	case COSAPI_FPDATA_DATA: {
		// The bytes are duplicated, so source and destination each own their own array.
		unsigned char *bytes = newBytes(source->data, source->length);
		if (!bytes) {
			makeEmpty(*destination);
			return COS_HOST_MEMORY;
		}
		destination->data = bytes;
		destination->length = source->length;
		return COS_OK;
	}
	default:
		return COS_ARGUMENTBAD;
	}
}

// The records come from calloc. They are released with COSAPI_DeleteFPRecord, which frees each
// record's bytes and then the array. count must not exceed the number allocated.
COSRet COSAPI_NewFPRecord(uint64_t count, _COSAPI_FPRecord **records)
{
	if (!records)
		return COS_ARGUMENTBAD;
	*records = newArray<_COSAPI_FPRecord>(count);
	return *records ? COS_OK : COS_HOST_MEMORY;
}

void COSAPI_DeleteFPRecord(_COSAPI_FPRecord *records, uint64_t count)
{
	if (!records)
		return;
	for (uint64_t i = 0; i < count; ++i)
		COSAPI_FreeFPRecord(&records[i]);
	std::free(records);
}

COSRet COSAPI_InitEnrollFPMessage(_COSAPI_EnrollFPMessage *message)
{
	if (!message)
		return COS_ARGUMENTBAD;
	std::memset(message, 0, sizeof(*message));
	// The message is cleared first, and then its target record is initialised.
	return COSAPI_InitFPRecord(&message->target);
}

COSRet COSAPI_FreeEnrollFPMessage(_COSAPI_EnrollFPMessage *message)
{
	if (!message)
		return COS_ARGUMENTBAD;
	COSAPI_FreeFPRecord(&message->target);
	std::memset(message, 0, sizeof(*message));
	return COS_OK;
}

COSRet COSAPI_NewEnrollFPMessage(uint64_t count, _COSAPI_EnrollFPMessage **messages)
{
	if (!messages)
		return COS_ARGUMENTBAD;
	*messages = newArray<_COSAPI_EnrollFPMessage>(count);
	return *messages ? COS_OK : COS_HOST_MEMORY;
}

void COSAPI_DeleteEnrollFPMessage(_COSAPI_EnrollFPMessage *messages, uint64_t count)
{
	if (!messages)
		return;
	// Each message's target record is freed before the array itself.
	for (uint64_t i = 0; i < count; ++i)
		COSAPI_FreeEnrollFPMessage(&messages[i]);
	std::free(messages);
}

COSRet COSAPI_InitVerifyFPMessage(_COSAPI_VerifyFPMessage *message)
{
	if (!message)
		return COS_ARGUMENTBAD;
	// A verify message owns nothing when it is created, so clearing it is enough.
	std::memset(message, 0, sizeof(*message));
	return COS_OK;
}

COSRet COSAPI_FreeVerifyFPMessage(_COSAPI_VerifyFPMessage *message)
{
	if (!message)
		return COS_ARGUMENTBAD;
	/* A list belongs to the caller; only an embedded record is ours. */
	if (message->kind == COSAPI_VERIFY_ONE)
		COSAPI_FreeFPRecord(&message->record);
	std::memset(message, 0, sizeof(*message));
	return COS_OK;
}

COSRet COSAPI_NewVerifyFPMessage(uint64_t count, _COSAPI_VerifyFPMessage **messages)
{
	if (!messages)
		return COS_ARGUMENTBAD;
	*messages = newArray<_COSAPI_VerifyFPMessage>(count);
	return *messages ? COS_OK : COS_HOST_MEMORY;
}

void COSAPI_DeleteVerifyFPMessage(_COSAPI_VerifyFPMessage *messages, uint64_t count)
{
	if (!messages)
		return;
	for (uint64_t i = 0; i < count; ++i)
		COSAPI_FreeVerifyFPMessage(&messages[i]);
	std::free(messages);
}

COSRet COSAPI_InitVerifyFPResult(_COSAPI_VerifyFPResult *result)
{
	if (!result)
		return COS_ARGUMENTBAD;
	std::memset(result, 0, sizeof(*result));
	// The result's embedded record starts empty and owns bytes only after being filled.
	return COSAPI_InitFPRecord(&result->record);
}

COSRet COSAPI_FreeVerifyFPResult(_COSAPI_VerifyFPResult *result)
{
	if (!result)
		return COS_ARGUMENTBAD;
	// The record's template bytes are released before the result is cleared.
	COSAPI_FreeFPRecord(&result->record);
	std::memset(result, 0, sizeof(*result));
	return COS_OK;
}

COSRet COSAPI_NewVerifyFPResult(uint64_t count, _COSAPI_VerifyFPResult **results)
{
	if (!results)
		return COS_ARGUMENTBAD;
	*results = newArray<_COSAPI_VerifyFPResult>(count);
	return *results ? COS_OK : COS_HOST_MEMORY;
}

void COSAPI_DeleteVerifyFPResult(_COSAPI_VerifyFPResult *results, uint64_t count)
{
	if (!results)
		return;
	// Each result's record is freed, and then the calloc'd array.
	for (uint64_t i = 0; i < count; ++i)
		COSAPI_FreeVerifyFPResult(&results[i]);
	std::free(results);
}

} /* extern "C" */
