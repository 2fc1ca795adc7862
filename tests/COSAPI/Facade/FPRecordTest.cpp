/*
 * Checks the fingerprint record helpers of COSAPI.h and the enrol, verify and result messages
 * built on them. A record's kind is 0 when empty, 1 when it holds an index and 2 when it owns a
 * byte array of length bytes. Init, Init_Index, Init_Data, Init_Buffer, Copy and Free move a
 * record between these kinds, copying or releasing bytes as they go. New and Delete make and
 * release zeroed arrays, and each message's Init, Free and Delete clear its fields and release
 * only the records it embeds, never records a caller points it at. Every function here that
 * returns a code refuses a null pointer with kArgumentBad.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "COSAPI/COSAPI.h"

namespace {

constexpr COSRet kOK = 0;
constexpr COSRet kArgumentBad = 0x80000002;

// Five distinct bytes; slices of it such as kBytes + 3 give short data records with known
// contents.
const unsigned char kBytes[] = { 0xDE, 0xAD, 0xBE, 0xEF, 0x01 };

std::vector<unsigned char> bytesOf(const _COSAPI_FPRecord &record)
{
	// Copies exactly length bytes from data, so a comparison checks both the contents and the
	// stored length; an empty record with null data and length 0 gives an empty vector.
	return std::vector<unsigned char>(record.data, record.data + record.length);
}

TEST(FPRecord, NullRecordsAreRefused)
{
	EXPECT_EQ(COSAPI_InitFPRecord(nullptr), kArgumentBad);
	EXPECT_EQ(COSAPI_InitFPRecord_Index(nullptr, 1), kArgumentBad);
	EXPECT_EQ(COSAPI_InitFPRecord_Data(nullptr, kBytes, 1), kArgumentBad);
	EXPECT_EQ(COSAPI_InitFPRecord_Buffer(nullptr, 1), kArgumentBad);
	EXPECT_EQ(COSAPI_FreeFPRecord(nullptr), kArgumentBad);
	_COSAPI_FPRecord record{};
	// Null source bytes with a non-zero length are refused, and the record stays empty rather than
	// half set.
	EXPECT_EQ(COSAPI_InitFPRecord_Data(&record, nullptr, 1), kArgumentBad);
	EXPECT_EQ(record.kind, 0);
	EXPECT_EQ(COSAPI_CopyFPRecord(nullptr, &record), kArgumentBad);
	EXPECT_EQ(COSAPI_CopyFPRecord(&record, nullptr), kArgumentBad);
	EXPECT_EQ(COSAPI_NewFPRecord(1, nullptr), kArgumentBad);
	// Delete has no return code; the only requirement is that a null array with a non-zero count
	// returns quietly.
	COSAPI_DeleteFPRecord(nullptr, 3);
}

TEST(FPRecord, IndexAndDataForms)
{
	_COSAPI_FPRecord record;
	// The non-zero fill means each field read below must have been written by Init and not left
	// over from zero-initialisation.
	std::memset(&record, 0xA5, sizeof(record));
	ASSERT_EQ(COSAPI_InitFPRecord(&record), kOK);
	EXPECT_EQ(record.kind, 0);
	EXPECT_EQ(record.index, 0u);
	EXPECT_EQ(record.length, 0u);

	/* An index leaves the length alone. */
	record.length = 9;
	// 0x1234567890 needs more than 32 bits, so the check below shows the index is kept at full
	// width.
	ASSERT_EQ(COSAPI_InitFPRecord_Index(&record, 0x1234567890ULL), kOK);
	EXPECT_EQ(record.kind, 1);
	EXPECT_EQ(record.index, 0x1234567890ULL);
	EXPECT_EQ(record.length, 9u);

	/* Data on an index record releases nothing and keeps its own copy. */
	unsigned char source[5];
	std::memcpy(source, kBytes, sizeof(source));
	ASSERT_EQ(COSAPI_InitFPRecord_Data(&record, source, sizeof(source)), kOK);
	// Changing the caller's buffer after the call must not reach the record, which shows Init_Data
	// took its own copy.
	source[0] = 0;
	EXPECT_EQ(record.kind, 2);
	EXPECT_EQ(bytesOf(record), std::vector<unsigned char>(kBytes, kBytes + 5));

	/* Data over data replaces the old bytes (the old array is released). */
	ASSERT_EQ(COSAPI_InitFPRecord_Data(&record, kBytes + 3, 2), kOK);
	// kBytes + 3 with length 2 selects 0xEF and 0x01, the last two of the five bytes.
	EXPECT_EQ(bytesOf(record), (std::vector<unsigned char>{ 0xEF, 0x01 }));
	ASSERT_EQ(COSAPI_InitFPRecord_Data(&record, kBytes + 4, 1), kOK);
	EXPECT_EQ(bytesOf(record), std::vector<unsigned char>{ 0x01 });

	/* An index over data does not lose the record's bytes. */
	ASSERT_EQ(COSAPI_InitFPRecord_Index(&record, 7), kOK);
	EXPECT_EQ(record.kind, 1);
	EXPECT_EQ(record.index, 7u);
	// Unlike the index-over-index case above, where length stayed at 9, leaving a data record sets
	// length to 0.
	EXPECT_EQ(record.length, 0u);

	// Init_Buffer gives a data record with the requested number of bytes allocated, here 64, for
	// the caller to fill.
	ASSERT_EQ(COSAPI_InitFPRecord_Buffer(&record, 64), kOK);
	EXPECT_EQ(record.kind, 2);
	EXPECT_EQ(record.length, 64u);
	// Writing all 64 bytes uses the whole buffer that length reports.
	std::memset(record.data, 0x5A, 64);

	// Free returns any kind to empty: kind 0, null data and length 0.
	ASSERT_EQ(COSAPI_FreeFPRecord(&record), kOK);
	EXPECT_EQ(record.kind, 0);
	EXPECT_EQ(record.data, nullptr);
	EXPECT_EQ(record.length, 0u);
}

TEST(FPRecord, Copy)
{
	// Value-initialised records start empty, which the Init functions accept as a starting state.
	_COSAPI_FPRecord index{}, data{}, target{};
	COSAPI_InitFPRecord_Index(&index, 42);
	index.length = 3; /* not copied: an index record has no length */
	COSAPI_InitFPRecord_Data(&data, kBytes, sizeof(kBytes));

	// target starts as a two-byte data record, so copying an index onto it must drop those bytes
	// and leave length at 0.
	COSAPI_InitFPRecord_Data(&target, kBytes, 2);
	ASSERT_EQ(COSAPI_CopyFPRecord(&target, &index), kOK);
	EXPECT_EQ(target.kind, 1);
	EXPECT_EQ(target.index, 42u);
	EXPECT_EQ(target.length, 0u);

	ASSERT_EQ(COSAPI_CopyFPRecord(&target, &data), kOK);
	EXPECT_EQ(target.kind, 2);
	// A different pointer holding equal bytes shows Copy makes a deep copy rather than sharing
	// data's array.
	EXPECT_NE(target.data, data.data);
	EXPECT_EQ(bytesOf(target), bytesOf(data));

	/* Copying a record onto itself keeps it. */
	ASSERT_EQ(COSAPI_CopyFPRecord(&target, &target), kOK);
	// Self-copy must not release the bytes before reading them; all five bytes survive.
	EXPECT_EQ(bytesOf(target), bytesOf(data));

	/* An empty source: refused, the destination is left empty. */
	_COSAPI_FPRecord empty{};
	EXPECT_EQ(COSAPI_CopyFPRecord(&target, &empty), kArgumentBad);
	EXPECT_EQ(target.kind, 0);
	EXPECT_EQ(target.data, nullptr);
	EXPECT_EQ(target.length, 0u);

	/* Another kind: refused, the destination takes the kind and nothing else. */
	_COSAPI_FPRecord odd{};
	odd.kind = 7;
	odd.index = 5;
	odd.length = 4;
	COSAPI_InitFPRecord_Data(&target, kBytes, 1);
	EXPECT_EQ(COSAPI_CopyFPRecord(&target, &odd), kArgumentBad);
	EXPECT_EQ(target.kind, 7);
	EXPECT_EQ(target.index, 0u);
	EXPECT_EQ(target.length, 0u);

	/* A data record that claims bytes it does not have. */
	_COSAPI_FPRecord hollow{};
	hollow.kind = 2;
	hollow.length = 16;
	// hollow is kind 2 with length 16 but a null data pointer, and Copy refuses it.
	EXPECT_EQ(COSAPI_CopyFPRecord(&target, &hollow), kArgumentBad);

	target.kind = 0;
	// data still owns the copy of kBytes that Init_Data made, so the test releases it.
	COSAPI_FreeFPRecord(&data);
}

TEST(FPRecord, ArraysAreRawAndFreedWithTheirBytes)
{
	// A non-null sentinel in the out pointer shows that NewFPRecord overwrites it on success.
	_COSAPI_FPRecord *records = reinterpret_cast<_COSAPI_FPRecord *>(0x1);
	ASSERT_EQ(COSAPI_NewFPRecord(3, &records), kOK);
	ASSERT_NE(records, nullptr);
	// Each element of a new array is empty, whatever the allocator left in the memory.
	for (int i = 0; i < 3; ++i) {
		EXPECT_EQ(records[i].kind, 0);
		EXPECT_EQ(records[i].length, 0u);
	}
	COSAPI_InitFPRecord_Data(&records[0], kBytes, 4);
	COSAPI_InitFPRecord_Index(&records[1], 2);
	// The three elements now hold data, an index and a 100-byte buffer, so Delete is checked
	// against every kind.
	COSAPI_InitFPRecord_Buffer(&records[2], 100);
	/* The leak checker sees any byte array left behind. */
	COSAPI_DeleteFPRecord(records, 3);

	// A zero count still succeeds, and Delete accepts what it returned with count 0.
	ASSERT_EQ(COSAPI_NewFPRecord(0, &records), kOK);
	COSAPI_DeleteFPRecord(records, 0);
}

TEST(FPMessages, EnrolMessages)
{
	EXPECT_EQ(COSAPI_InitEnrollFPMessage(nullptr), kArgumentBad);
	EXPECT_EQ(COSAPI_FreeEnrollFPMessage(nullptr), kArgumentBad);
	EXPECT_EQ(COSAPI_NewEnrollFPMessage(2, nullptr), kArgumentBad);

	/* Init empties every field, whatever was there. */
	_COSAPI_EnrollFPMessage dirty;
	std::memset(&dirty, 0xA5, sizeof(dirty));
	ASSERT_EQ(COSAPI_InitEnrollFPMessage(&dirty), kOK);
	EXPECT_EQ(dirty.target.kind, 0);
	EXPECT_EQ(dirty.target.index, 0u);
	EXPECT_EQ(dirty.target.length, 0u);
	EXPECT_EQ(dirty.count, 0u);
	EXPECT_EQ(dirty.flagA, 0);
	EXPECT_EQ(dirty.flagB, 0);
	EXPECT_EQ(dirty.flagC, 0);

	_COSAPI_EnrollFPMessage *messages = nullptr;
	// New gives an array whose elements are already in the Init state.
	ASSERT_EQ(COSAPI_NewEnrollFPMessage(2, &messages), kOK);
	EXPECT_EQ(messages[1].target.kind, 0);
	EXPECT_EQ(messages[1].count, 0u);
	EXPECT_EQ(messages[1].flagA + messages[1].flagB + messages[1].flagC, 0);

	COSAPI_InitFPRecord_Data(&messages[0].target, kBytes, 3);
	messages[0].count = 12;
	messages[0].flagB = 1;
	// Free releases the embedded target's bytes and also zeros count and each flag.
	ASSERT_EQ(COSAPI_FreeEnrollFPMessage(&messages[0]), kOK);
	EXPECT_EQ(messages[0].target.kind, 0);
	EXPECT_EQ(messages[0].count, 0u);
	EXPECT_EQ(messages[0].flagB, 0);

	COSAPI_InitFPRecord_Data(&messages[1].target, kBytes, 5);
	// Delete releases the five bytes embedded in messages[1] together with the array; the null
	// call after it is ignored.
	COSAPI_DeleteEnrollFPMessage(messages, 2);
	COSAPI_DeleteEnrollFPMessage(nullptr, 2);
}

TEST(FPMessages, VerifyMessageOwnsOnlyItsEmbeddedRecord)
{
	EXPECT_EQ(COSAPI_InitVerifyFPMessage(nullptr), kArgumentBad);
	EXPECT_EQ(COSAPI_FreeVerifyFPMessage(nullptr), kArgumentBad);
	EXPECT_EQ(COSAPI_NewVerifyFPMessage(1, nullptr), kArgumentBad);

	_COSAPI_VerifyFPMessage dirty;
	std::memset(&dirty, 0xA5, sizeof(dirty));
	// Init clears kind, the list pointer, the list count and param.
	ASSERT_EQ(COSAPI_InitVerifyFPMessage(&dirty), kOK);
	EXPECT_EQ(dirty.kind, 0);
	EXPECT_EQ(dirty.list.records, nullptr);
	EXPECT_EQ(dirty.list.count, 0u);
	EXPECT_EQ(dirty.param, 0u);

	_COSAPI_FPRecord callers[2]{};
	COSAPI_InitFPRecord_Data(&callers[0], kBytes, 5);
	COSAPI_InitFPRecord_Index(&callers[1], 9);

	_COSAPI_VerifyFPMessage *messages = nullptr;
	ASSERT_EQ(COSAPI_NewVerifyFPMessage(2, &messages), kOK);
	// The list form points at records the caller owns; the message only borrows them.
	messages[0].kind = COSAPI_VERIFY_LIST;
	messages[0].list.records = callers;
	messages[0].list.count = 2;
	messages[0].param = 77;
	// Free clears the message's own fields without touching the records the list pointed at.
	ASSERT_EQ(COSAPI_FreeVerifyFPMessage(&messages[0]), kOK);
	EXPECT_EQ(messages[0].kind, 0);
	EXPECT_EQ(messages[0].list.records, nullptr);
	EXPECT_EQ(messages[0].param, 0u);
	/* The caller's records are untouched. */
	EXPECT_EQ(callers[0].kind, 2);
	EXPECT_EQ(bytesOf(callers[0]), std::vector<unsigned char>(kBytes, kBytes + 5));
	EXPECT_EQ(callers[1].index, 9u);

	messages[1].kind = COSAPI_VERIFY_ONE;
	// The single-record form embeds its record, so Delete must release these two bytes along with
	// the array.
	COSAPI_InitFPRecord_Data(&messages[1].record, kBytes, 2);
	COSAPI_DeleteVerifyFPMessage(messages, 2);

	// callers[0] belongs to the test, which releases its bytes itself.
	COSAPI_FreeFPRecord(&callers[0]);
}

TEST(FPMessages, VerifyResults)
{
	EXPECT_EQ(COSAPI_NewVerifyFPResult(3, nullptr), kArgumentBad);
	EXPECT_EQ(COSAPI_InitVerifyFPResult(nullptr), kArgumentBad);
	EXPECT_EQ(COSAPI_FreeVerifyFPResult(nullptr), kArgumentBad);

	_COSAPI_VerifyFPResult result;
	std::memset(&result, 0xFF, sizeof(result));
	// Init clears an all-0xFF result: the embedded record becomes empty and value becomes 0.
	ASSERT_EQ(COSAPI_InitVerifyFPResult(&result), kOK);
	EXPECT_EQ(result.record.kind, 0);
	EXPECT_EQ(result.value, 0u);

	_COSAPI_VerifyFPResult *results = nullptr;
	ASSERT_EQ(COSAPI_NewVerifyFPResult(3, &results), kOK);
	COSAPI_InitFPRecord_Data(&results[2].record, kBytes, 5);
	results[2].value = 0x55;
	// Free releases the record's bytes and resets value as well.
	ASSERT_EQ(COSAPI_FreeVerifyFPResult(&results[2]), kOK);
	EXPECT_EQ(results[2].record.kind, 0);
	EXPECT_EQ(results[2].value, 0u);
	COSAPI_InitFPRecord_Data(&results[0].record, kBytes, 1);
	// Delete releases the byte still held by results[0] and then the array; results[1] was never
	// filled.
	COSAPI_DeleteVerifyFPResult(results, 3);
	COSAPI_DeleteVerifyFPResult(nullptr, 1);
}

} /* namespace */
