/* The data-area variants' slot identities over the module simulator: range
 * reads and writes of the 64-byte records, default identities, data records
 * in and out of every operation, and the record conversions' limits. */
#include <gtest/gtest.h>

#include <cstring>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/FingerprintAPI/ActionManager.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOCDataFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCDataFPModule.h"
#include "FingerprintAPI/variants/DataModuleFixture.h"
#include "FingerprintAPI/variants/StepClock.h"
#include "support/FakeClock.h"

namespace {

using namespace varianttest;

constexpr COSRet kOK = COS_OK;

// Fixture over the module simulator with a USB data module; SetUp stops a test before it starts
// when the rig has no device handle. TearDown fails any test after which the simulator logged a
// protocol error.
class UUIDRecords : public ::testing::Test
{
protected:
	// With area false the rig is built without a data area, so every slot keeps its default
	// identity (see UUIDRecordsWithoutArea).
	explicit UUIDRecords(bool area = true) : rig(area) {}
	void SetUp() override { ASSERT_NE(rig.handle(), nullptr); }
	void TearDown() override { EXPECT_TRUE(rig.sim.protocolErrors().empty()); }

	/* Enrols slot in one touch and returns the record the completion gives
	 * for a record of the given kind. */
	_COSAPI_FPRecord enrolSlot(uint64_t slot, bool asData)
	{
		// The touch is queued before the start so that the status polls below find the finger
		// already in place.
		rig.fingers.touch({ Touch::good(5) });
		_COSAPI_EnrollFPMessage m;
		std::memset(&m, 0, sizeof(m));
		m.target = indexRecord(slot);
		m.count = 1;
		EXPECT_EQ(fp.enrollFP(rig.handle(), nullptr, &m), kOK);
		// The kind of the record passed in selects the form of the result: a dataWanted() record
		// asks for slot plus UUID, an index record for the slot number only.
		_COSAPI_FPRecord out = asData ? dataWanted() : indexRecord(0);
		// Polls up to 8 times because the completion may report COS_DEV_WAITING first; a ninth
		// poll is never made, and the EXPECT below reports the last status.
		COSRet ret = COS_DEV_WAITING;
		for (int i = 0; i < 8 && ret != kOK; ++i)
			ret = fp.getEnrollFPState(rig.handle(), nullptr, nullptr, &out);
		EXPECT_EQ(ret, kOK);
		return out;
	}

	// Declared before rig and fp, so it is constructed before them and destroyed after them.
	cosapi::test::FakeClock clock;
	DataModuleRig rig;
	// Declared after rig because it takes the address of rig.adapter; members are initialised in
	// declaration order.
	FPAPI_WBFMOCDataFPModule fp{ &rig.adapter, false };
};

// Same tests with a rig that has no data area.
class UUIDRecordsWithoutArea : public UUIDRecords
{
protected:
	UUIDRecordsWithoutArea() : UUIDRecords(false) {}
};

TEST_F(UUIDRecords, ACompletedEnrolmentStoresItsRecordAndNamesIt)
{
	_COSAPI_FPRecord enrolled = enrolSlot(5, true);
	// 34 bytes: two bytes of slot number (0x0005, big-endian) followed by a 32-byte UUID.
	const Bytes record = bytesOf(enrolled);
	ASSERT_EQ(record.size(), 34u);
	EXPECT_EQ(record[0], 0x00);
	EXPECT_EQ(record[1], 0x05);
	const Bytes uuid(record.begin() + 2, record.end());
	// 32 bytes of 0x33 is the default identity (see StoredRecordsThatDoNotFitReadAsTheDefault), so
	// a completed enrolment must have drawn another one.
	EXPECT_NE(uuid, Bytes(32, 0x33));

	const auto reads = requestsOf(rig.sim, 0xA6);
	const auto writes = requestsOf(rig.sim, 0xA5);
	ASSERT_EQ(reads.size(), 1u);
	ASSERT_EQ(writes.size(), 1u);
	// Area read of one record: offset 5 × 64 = 320 = 0x0140, length 64 = 0x0040, each sent as a
	// big-endian 16-bit value.
	EXPECT_EQ(payloadOf(reads[0]), (Bytes{ 0x01, 0x40, 0x00, 0x40 }));
	// Area write: the same offset and length, then the 64-byte record itself, made of slot 0x0005,
	// UUID length 0x0020 (32), the UUID and 28 zero bytes (2 + 2 + 32 + 28 = 64).
	Bytes expected{ 0x01, 0x40, 0x00, 0x40, 0x00, 0x05, 0x00, 0x20 };
	expected.insert(expected.end(), uuid.begin(), uuid.end());
	expected.insert(expected.end(), 28, 0x00);
	EXPECT_EQ(payloadOf(writes[0]), expected);

	/* The list gives the same identity back; a fresh enrolment draws a new one. */
	_COSAPI_FPRecord listed[2] = { dataWanted(), dataWanted() };
	size_t count = 2;
	ASSERT_EQ(fp.getFPList(rig.handle(), nullptr, listed, &count), kOK);
	ASSERT_EQ(count, 1u);
	EXPECT_EQ(bytesOf(listed[0]), record);

	_COSAPI_FPRecord slot5 = indexRecord(5);
	// An index record and a data record count as equal when they name the same slot; two data
	// records must also have the same UUID.
	EXPECT_EQ(fp.isFPRecordsEqual(rig.handle(), nullptr, &slot5, &listed[0]), kOK);
	_COSAPI_FPRecord again = enrolSlot(5, true);
	EXPECT_NE(bytesOf(again), record);
	EXPECT_EQ(fp.isFPRecordsEqual(rig.handle(), nullptr, &again, &listed[0]),
		  COS_IN_DATA_INVALID);
	EXPECT_EQ(fp.isFPRecordsEqual(rig.handle(), nullptr, &slot5, &again), kOK);
	/* Equal means equal lengths too: a prefix is not the same record. */
	const Bytes againBytes = bytesOf(again);
	// 33 bytes: the same slot and the first 31 UUID bytes.
	_COSAPI_FPRecord prefix = dataRecord(Bytes(againBytes.begin(), againBytes.end() - 1));
	EXPECT_EQ(fp.isFPRecordsEqual(rig.handle(), nullptr, &prefix, &again), COS_IN_DATA_INVALID);
	_COSAPI_FPRecord empty;
	std::memset(&empty, 0, sizeof(empty));
	// A zeroed record is refused as an argument in either position, not reported as unequal.
	EXPECT_EQ(fp.isFPRecordsEqual(rig.handle(), nullptr, &empty, &again), COS_ARGUMENTBAD);
	EXPECT_EQ(fp.isFPRecordsEqual(rig.handle(), nullptr, &again, &empty), COS_ARGUMENTBAD);
	COSAPI_FreeFPRecord(&prefix);

	COSAPI_FreeFPRecord(&enrolled);
	COSAPI_FreeFPRecord(&again);
	COSAPI_FreeFPRecord(&listed[0]);
	// listed[1] was never filled because count came back as 1, but it still holds its dataWanted()
	// record and is released as well.
	COSAPI_FreeFPRecord(&listed[1]);
}

TEST_F(UUIDRecords, AnIndexRecordAsksForTheSlotOnly)
{
	_COSAPI_FPRecord enrolled = enrolSlot(9, false);
	EXPECT_EQ(enrolled.kind, COSAPI_FPDATA_INDEX);
	EXPECT_EQ(enrolled.index, 9u);
}

TEST_F(UUIDRecords, OneReadCoversTheRangeInAscendingOrder)
{
	std::vector<uint64_t> ids{ 9, 2, 4 };
	std::vector<_UUIDRecord> out;
	ASSERT_EQ(fp.readUUIDRecords(rig.handle(), nullptr, ids, out), kOK);
	// readUUIDRecords sorts the caller's id vector in place, and out follows that sorted order.
	EXPECT_EQ(ids, (std::vector<uint64_t>{ 2, 4, 9 }));
	ASSERT_EQ(out.size(), 3u);
	EXPECT_EQ(out[0].slot, 2u);
	EXPECT_EQ(out[1].slot, 4u);
	EXPECT_EQ(out[2].slot, 9u);
	const auto reads = requestsOf(rig.sim, 0xA6);
	ASSERT_EQ(reads.size(), 1u);
	// One read spans slots 2 to 9: offset 2 × 64 = 128 = 0x0080, length (9 − 2 + 1) × 64 = 512 =
	// 0x0200. Slots inside the range that were not asked for are read but not returned.
	EXPECT_EQ(payloadOf(reads[0]), (Bytes{ 0x00, 0x80, 0x02, 0x00 }));

	std::vector<uint64_t> none;
	// An empty id list is refused as an argument error.
	EXPECT_EQ(fp.readUUIDRecords(rig.handle(), nullptr, none, out), COS_ARGUMENTBAD);
}

TEST_F(UUIDRecords, AShortAreaReplyIsRefused)
{
	// The range for slots 3 to 7 is 5 × 64 = 320 bytes, so this 319-byte reply is one byte short.
	rig.sim.script(0xA6, { FpReply::ok(Bytes(319, 0x00)) });
	std::vector<uint64_t> ids{ 7, 3 };
	std::vector<_UUIDRecord> out;
	EXPECT_EQ(fp.readUUIDRecords(rig.handle(), nullptr, ids, out), COS_IN_DATA_INVALID);
	// On a refused reply out gets no partial records.
	EXPECT_TRUE(out.empty());
	const auto reads = requestsOf(rig.sim, 0xA6);
	ASSERT_EQ(reads.size(), 1u);
	// Offset 3 × 64 = 192 = 0x00C0, length 320 = 0x0140.
	EXPECT_EQ(payloadOf(reads[0]), (Bytes{ 0x00, 0xC0, 0x01, 0x40 }));
}

/* Offset and length of an area command are 16-bit: a range from byte
 * 65,536 on, or of 65,536 bytes, is refused before anything is sent. */
TEST_F(UUIDRecords, AreaRangesStayBelow65536Bytes)
{
	std::vector<_UUIDRecord> out;
	std::vector<uint64_t> last{ 1023 };
	(void)fp.readUUIDRecords(rig.handle(), nullptr, last, out);
	ASSERT_EQ(requestsOf(rig.sim, 0xA6).size(), 1u);
	EXPECT_EQ(payloadOf(requestsOf(rig.sim, 0xA6)[0]), (Bytes{ 0xFF, 0xC0, 0x00, 0x40 }));

	std::vector<uint64_t> beyond{ 1024 };
	// Slot 1024 would start at 1024 × 64 = 65536, which does not fit in 16 bits.
	EXPECT_EQ(fp.readUUIDRecords(rig.handle(), nullptr, beyond, out), COS_ARGUMENTBAD);
	std::vector<uint64_t> span{ 0, 1023 };
	// Slots 0 to 1023 need 1024 × 64 = 65536 bytes, one more than a 16-bit length can hold.
	EXPECT_EQ(fp.readUUIDRecords(rig.handle(), nullptr, span, out), COS_ARGUMENTBAD);
	// Neither refused call sent anything: the only area read is still the one for slot 1023.
	EXPECT_EQ(requestsOf(rig.sim, 0xA6).size(), 1u);
}

/* Each slot's record comes from its own 64 bytes of the range, and the
 * listed data records pair slot and UUID. */
TEST_F(UUIDRecords, EachSlotOfARangeGetsItsOwnRecord)
{
	_COSAPI_FPRecord two = enrolSlot(2, true);
	_COSAPI_FPRecord four = enrolSlot(4, true);
	ASSERT_NE(bytesOf(two), bytesOf(four));
	_COSAPI_FPRecord listed[2] = { dataWanted(), dataWanted() };
	size_t count = 2;
	ASSERT_EQ(fp.getFPList(rig.handle(), nullptr, listed, &count), kOK);
	ASSERT_EQ(count, 2u);
	EXPECT_EQ(bytesOf(listed[0]), bytesOf(two));
	EXPECT_EQ(bytesOf(listed[1]), bytesOf(four));
	// The list reads slots 2 to 4 in one request: offset 0x0080, length 3 × 64 = 192 = 0x00C0.
	EXPECT_EQ(payloadOf(requestsOf(rig.sim, 0xA6).back()), (Bytes{ 0x00, 0x80, 0x00, 0xC0 }));
	for (_COSAPI_FPRecord *r : { &two, &four, &listed[0], &listed[1] })
		COSAPI_FreeFPRecord(r);
}

/* A store reads its range and writes it back with the new records in their
 * slots: other slots inside the range as they were read, and of two records
 * for one slot the later. */
TEST_F(UUIDRecords, AStoreKeepsTheOtherSlotsOfItsRange)
{
	_COSAPI_FPRecord three = enrolSlot(3, true);
	const std::vector<uint8_t> before = rig.fingers.dataArea();
	// Slot 3's 64 stored bytes, taken from the simulator's data area after the enrolment.
	const Bytes stored3(before.begin() + 3 * 64, before.begin() + 4 * 64);

	auto record = [](uint16_t slot, uint8_t fill) {
		_UUIDRecord r;
		r.slot = slot;
		r.length = 32;
		std::memset(r.uuid, fill, 32);
		return r;
	};
	// Out of slot order and naming slot 4 twice; the write must cover slots 2 to 4 and keep the
	// 0xCC record for slot 4.
	std::vector<_UUIDRecord> records{ record(4, 0xAA), record(2, 0xBB), record(4, 0xCC) };
	ASSERT_EQ(fp.writeUUIDRecords(rig.handle(), nullptr, records), kOK);
	const Bytes written = payloadOf(requestsOf(rig.sim, 0xA5).back());
	// 4 header bytes (offset and length) plus 3 × 64 bytes of records.
	ASSERT_EQ(written.size(), 4u + 3 * 64);
	EXPECT_EQ(Bytes(written.begin(), written.begin() + 4), (Bytes{ 0x00, 0x80, 0x00, 0xC0 }));
	Bytes slot2{ 0x00, 0x02, 0x00, 0x20 };
	slot2.insert(slot2.end(), 32, 0xBB);
	slot2.insert(slot2.end(), 28, 0x00);
	Bytes slot4{ 0x00, 0x04, 0x00, 0x20 };
	slot4.insert(slot4.end(), 32, 0xCC);
	slot4.insert(slot4.end(), 28, 0x00);
	EXPECT_EQ(Bytes(written.begin() + 4, written.begin() + 68), slot2);
	// Slot 3 lies inside the range but has no new record, so it is written back exactly as it was
	// read.
	EXPECT_EQ(Bytes(written.begin() + 68, written.begin() + 132), stored3);
	EXPECT_EQ(Bytes(written.begin() + 132, written.end()), slot4);
	COSAPI_FreeFPRecord(&three);
}

/* A refused enrolment start leaves the pending record: the next completion
 * stores and names the record of the last accepted start again. */
TEST_F(UUIDRecords, ARefusedStartKeepsThePendingRecord)
{
	_COSAPI_FPRecord enrolled = enrolSlot(5, true);
	// The start for slot 6 is refused with status 0xFC, which the module returns as
	// COS_COMMAND_INVALID.
	rig.sim.script(0x31, { FpReply::withStatus(0xFC) });
	_COSAPI_EnrollFPMessage m;
	std::memset(&m, 0, sizeof(m));
	m.target = indexRecord(6);
	m.count = 1;
	EXPECT_EQ(fp.enrollFP(rig.handle(), nullptr, &m), COS_COMMAND_INVALID);
	// A bare successful completion: the record stored is slot 5's from the last accepted start, so
	// it must match the one enrolled before.
	rig.sim.script(0xF1, { FpReply::ok() });
	_COSAPI_FPRecord again = dataWanted();
	ASSERT_EQ(fp.getEnrollFPState(rig.handle(), nullptr, nullptr, &again), kOK);
	EXPECT_EQ(bytesOf(again), bytesOf(enrolled));
	COSAPI_FreeFPRecord(&again);
	COSAPI_FreeFPRecord(&enrolled);
}

/* Only a data record first in the array asks for data records; an empty
 * one gets index records. A failed record read leaves the records cleared. */
TEST_F(UUIDRecords, TheFirstRecordChoosesTheListForm)
{
	rig.fingers.setSlot(2, 1);
	rig.fingers.setSlot(9, 2);
	// Zeroed records are empty, so the list comes back as index records and no area read is made.
	_COSAPI_FPRecord records[2];
	std::memset(records, 0, sizeof(records));
	size_t count = 2;
	ASSERT_EQ(fp.getFPList(rig.handle(), nullptr, records, &count), kOK);
	ASSERT_EQ(count, 2u);
	EXPECT_EQ(records[0].kind, COSAPI_FPDATA_INDEX);
	EXPECT_EQ(records[0].index, 2u);
	EXPECT_EQ(records[1].kind, COSAPI_FPDATA_INDEX);
	EXPECT_EQ(records[1].index, 9u);
	EXPECT_TRUE(requestsOf(rig.sim, 0xA6).empty());

	records[0] = dataWanted();
	count = 2;
	// A 100-byte reply to the area read is refused; the records already placed are cleared back to
	// empty instead of being left half filled.
	rig.sim.script(0xA6, { FpReply::ok(Bytes(100, 0x00)) });
	EXPECT_EQ(fp.getFPList(rig.handle(), nullptr, records, &count), COS_IN_DATA_INVALID);
	EXPECT_EQ(records[0].kind, COSAPI_FPDATA_EMPTY);
	EXPECT_EQ(records[1].kind, COSAPI_FPDATA_EMPTY);
}

TEST_F(UUIDRecords, TheFirmwareListIsAlwaysIndexRecords)
{
	// Slots in the firmware table, which getFPListBios returns from a command of its own (0x1E).
	rig.fingers.setBiosSlot(1, 11);
	rig.fingers.setBiosSlot(12, 12);
	_COSAPI_FPRecord records[3] = { dataWanted(), dataWanted(), dataWanted() };
	size_t count = 3;
	// Three records are offered and two slots exist, so count drops to 2. Both come back as index
	// records although data records were asked for.
	ASSERT_EQ(fp.getFPListBios(rig.handle(), nullptr, records, &count), kOK);
	ASSERT_EQ(count, 2u);
	EXPECT_EQ(records[0].kind, COSAPI_FPDATA_INDEX);
	EXPECT_EQ(records[0].index, 1u);
	EXPECT_EQ(records[1].index, 12u);
	EXPECT_TRUE(requestsOf(rig.sim, 0xA6).empty());
	// A null count is refused as COS_BASEAPI_INVALID, not as an argument error.
	EXPECT_EQ(fp.getFPListBios(rig.handle(), nullptr, records, nullptr), COS_BASEAPI_INVALID);
	// records[2] was not filled and still holds its dataWanted() record.
	COSAPI_FreeFPRecord(&records[2]);
}

/* Stored bytes that do not describe the slot read as its default record:
 * another slot's number, or a UUID length that does not fit its field. */
TEST_F(UUIDRecords, StoredRecordsThatDoNotFitReadAsTheDefault)
{
	struct Case {
		const char *what;
		Bytes stored;
	};
	// Stored slot 6 where slot 5 is read; the UUID length of 32 fits.
	Bytes otherSlot(64, 0x00);
	otherSlot[1] = 6;
	otherSlot[3] = 32;
	// Stored slot 5 with UUID length 61: the 64-byte record has 64 − 4 = 60 bytes after slot and
	// length, so 61 cannot fit.
	Bytes tooLong(64, 0x00);
	tooLong[1] = 5;
	tooLong[3] = 61;
	// An all-0xFF record: its slot field does not match slot 5.
	Bytes erased(64, 0xFF);
	// Slot 5 with a length of exactly 60, filling the whole UUID field with 0x5A.
	Bytes fits(64, 0x00);
	fits[1] = 5;
	fits[3] = 60;
	std::memset(fits.data() + 4, 0x5A, 60);
	for (const Case &c : { Case{ "other slot", otherSlot }, Case{ "length 61", tooLong },
			       Case{ "erased", erased }, Case{ "length 60", fits } }) {
		SCOPED_TRACE(c.what);
		rig.sim.script(0xA6, { FpReply::ok(c.stored) });
		std::vector<uint64_t> ids{ 5 };
		std::vector<_UUIDRecord> out;
		ASSERT_EQ(fp.readUUIDRecords(rig.handle(), nullptr, ids, out), kOK);
		ASSERT_EQ(out.size(), 1u);
		EXPECT_EQ(out[0].slot, 5u);
		// Only the record whose length fits comes back as stored; the other three come back as the
		// default, 32 bytes of 0x33.
		const bool kept = c.stored == fits;
		EXPECT_EQ(out[0].length, kept ? 60 : 32);
		EXPECT_EQ(out[0].uuid[0], kept ? 0x5A : 0x33);
		EXPECT_EQ(out[0].uuid[31], kept ? 0x5A : 0x33);
	}
}

TEST_F(UUIDRecords, DataRecordsNameTheirSlotInVerifyIdentifyAndDelete)
{
	rig.fingers.setSlot(5, 8);
	rig.allowIdentify();
	// The data record's first two bytes name slot 5; the UUID bytes after them do not affect which
	// slot is used.
	Bytes named{ 0x00, 0x05 };
	named.insert(named.end(), 32, 0x77);
	_COSAPI_FPRecord record = dataRecord(named);

	_COSAPI_VerifyFPMessage one;
	std::memset(&one, 0, sizeof(one));
	one.kind = COSAPI_VERIFY_ONE;
	one.record = record;
	one.param = 65541;
	ASSERT_EQ(fp.verifyFP(rig.handle(), nullptr, &one), kOK);

	// A list that mixes index records with a data record.
	std::vector<_COSAPI_FPRecord> list{ indexRecord(3), record, indexRecord(300) };
	_COSAPI_VerifyFPMessage many;
	std::memset(&many, 0, sizeof(many));
	many.kind = COSAPI_VERIFY_LIST;
	many.list.records = list.data();
	many.list.count = list.size();
	ASSERT_EQ(fp.verifyFP(rig.handle(), nullptr, &many), kOK);

	const std::vector<uint8_t> areaBefore = rig.fingers.dataArea();
	// Deleting by data record removes slot 5's finger but leaves the data area unchanged.
	ASSERT_EQ(fp.deleteFP(rig.handle(), nullptr, &record, 1), kOK);
	EXPECT_FALSE(rig.fingers.slotFinger(5).has_value());
	EXPECT_EQ(rig.fingers.dataArea(), areaBefore);

	ASSERT_EQ(requestsOf(rig.sim, 0x32).size(), 1u);
	EXPECT_EQ(payloadOf(requestsOf(rig.sim, 0x32)[0]), (Bytes{ 0x00, 0x05, 0x00, 0x05 }));
	ASSERT_EQ(requestsOf(rig.sim, 0x33).size(), 1u);
	EXPECT_EQ(payloadOf(requestsOf(rig.sim, 0x33)[0]), (Bytes{ 0x03, 0x05, 0x2C }));
	ASSERT_EQ(requestsOf(rig.sim, 0x0C).size(), 1u);
	EXPECT_EQ(payloadOf(requestsOf(rig.sim, 0x0C)[0]), (Bytes{ 0x00, 0x05, 0x00, 0x01 }));

	/* A record of another kind ends the deletion; earlier ones stand. */
	rig.fingers.setSlot(2, 1);
	rig.fingers.setSlot(4, 1);
	// The middle record is made empty to test that deletion stops at it.
	std::vector<_COSAPI_FPRecord> mixed{ indexRecord(2), indexRecord(0), indexRecord(4) };
	mixed[1].kind = COSAPI_FPDATA_EMPTY;
	EXPECT_EQ(fp.deleteFP(rig.handle(), nullptr, mixed.data(), mixed.size()), COS_ARGUMENTBAD);
	// Slot 2, before the empty record, was deleted; slot 4, after it, was not.
	EXPECT_FALSE(rig.fingers.slotFinger(2).has_value());
	EXPECT_TRUE(rig.fingers.slotFinger(4).has_value());

	/* A record that does not fit names no slot and stops before anything is sent. */
	_COSAPI_FPRecord tooLong = dataRecord(Bytes(63, 0x01));
	const size_t sent = rig.sim.requests().size();
	EXPECT_EQ(fp.deleteFP(rig.handle(), nullptr, &tooLong, 1), COS_ARGUMENTBAD);
	one.record = tooLong;
	EXPECT_EQ(fp.verifyFP(rig.handle(), nullptr, &one), COS_ARGUMENTBAD);
	// Neither the delete nor the verify sent any request.
	EXPECT_EQ(rig.sim.requests().size(), sent);
	COSAPI_FreeFPRecord(&tooLong);
	COSAPI_FreeFPRecord(&record);
}

TEST_F(UUIDRecords, AMatchIsReportedAsTheRecordKindAsked)
{
	_COSAPI_FPRecord enrolled = enrolSlot(4, true);
	rig.fingers.touch({ Touch::good(5) });
	_COSAPI_VerifyFPMessage one;
	std::memset(&one, 0, sizeof(one));
	one.kind = COSAPI_VERIFY_ONE;
	one.record = indexRecord(4);
	ASSERT_EQ(fp.verifyFP(rig.handle(), nullptr, &one), kOK);
	_COSAPI_VerifyFPResult result;
	std::memset(&result, 0, sizeof(result));
	// A data record on entry asks for the matched slot's data record; this costs an area read
	// after the match.
	result.record = dataWanted();
	size_t count = 0;
	COSRet ret = COS_DEV_WAITING;
	for (int i = 0; i < 8 && ret != kOK; ++i)
		ret = fp.getVerifyFPState(rig.handle(), nullptr, nullptr, &result, &count);
	ASSERT_EQ(ret, kOK);
	EXPECT_EQ(count, 1u);
	EXPECT_EQ(bytesOf(result.record), bytesOf(enrolled));
	// The match value is the one the simulator reports with the match.
	EXPECT_EQ(result.value, 500u);
	COSAPI_FreeFPRecord(&result.record);
	COSAPI_FreeFPRecord(&enrolled);

	/* An empty record on entry asks for the slot only. */
	rig.fingers.touch({ Touch::good(5) });
	ASSERT_EQ(fp.verifyFP(rig.handle(), nullptr, &one), kOK);
	// Zeroing the result empties its record, which asks for the index form.
	std::memset(&result, 0, sizeof(result));
	ret = COS_DEV_WAITING;
	for (int i = 0; i < 8 && ret != kOK; ++i)
		ret = fp.getVerifyFPState(rig.handle(), nullptr, nullptr, &result, &count);
	ASSERT_EQ(ret, kOK);
	EXPECT_EQ(result.record.kind, COSAPI_FPDATA_INDEX);
	EXPECT_EQ(result.record.index, 4u);
}

/* A match whose record cannot be read leaves the caller's count alone. */
TEST_F(UUIDRecords, AFailedRecordLookupWritesNoCount)
{
	rig.fingers.setSlot(4, 5);
	rig.fingers.touch({ Touch::good(5) });
	_COSAPI_VerifyFPMessage one;
	std::memset(&one, 0, sizeof(one));
	one.kind = COSAPI_VERIFY_ONE;
	one.record = indexRecord(4);
	ASSERT_EQ(fp.verifyFP(rig.handle(), nullptr, &one), kOK);
	// A 3-byte reply to the matched slot's area read is refused.
	rig.sim.script(0xA6, { FpReply::ok(Bytes(3, 0x00)) });
	_COSAPI_VerifyFPResult result;
	std::memset(&result, 0, sizeof(result));
	result.record = dataWanted();
	// 7 is a marker: count must keep it when the lookup fails.
	size_t count = 7;
	COSRet ret = COS_DEV_WAITING;
	// Polls while the module still reports waiting; the loop leaves on the first other status.
	for (int i = 0; i < 8 && ret == COS_DEV_WAITING; ++i)
		ret = fp.getVerifyFPState(rig.handle(), nullptr, nullptr, &result, &count);
	EXPECT_EQ(ret, COS_IN_DATA_INVALID);
	EXPECT_EQ(count, 7u);
	// The failed area read is not retried.
	EXPECT_EQ(requestsOf(rig.sim, 0xA6).size(), 1u);
	COSAPI_FreeFPRecord(&result.record);
}

TEST_F(UUIDRecords, IdentificationNeedsTheModuleFeature)
{
	std::vector<_COSAPI_FPRecord> empty;
	_COSAPI_VerifyFPMessage many;
	std::memset(&many, 0, sizeof(many));
	many.kind = COSAPI_VERIFY_LIST;
	_COSAPI_FPRecord bad;
	std::memset(&bad, 0, sizeof(bad));
	// The record pointer is only a placeholder; the list length is 0.
	many.list.records = &bad;
	many.list.count = 0;
	// Without the module's verify-list feature identification is refused before any request is
	// sent.
	EXPECT_EQ(fp.verifyFP(rig.handle(), nullptr, &many), COS_NOT_SUPPORTED);
	EXPECT_TRUE(rig.sim.requests().empty());
	rig.allowIdentify();
	ASSERT_EQ(fp.verifyFP(rig.handle(), nullptr, &many), kOK);
	ASSERT_EQ(requestsOf(rig.sim, 0x33).size(), 1u);
	// With the feature, an empty list still sends the identify command, and its payload is empty.
	EXPECT_TRUE(payloadOf(requestsOf(rig.sim, 0x33)[0]).empty());
}

TEST_F(UUIDRecordsWithoutArea, EveryRecordCarriesTheDefaultIdentityAndNothingIsWritten)
{
	rig.fingers.setSlot(2, 1);
	rig.fingers.setSlot(15, 2);
	_COSAPI_FPRecord enrolled = enrolSlot(7, true);
	// Without a data area the completion returns the default identity and does not write it back.
	EXPECT_EQ(bytesOf(enrolled), defaultIdentity(7));
	EXPECT_TRUE(requestsOf(rig.sim, 0xA5).empty());

	std::vector<_COSAPI_FPRecord> listed(4);
	for (auto &r : listed)
		r = dataWanted();
	size_t count = listed.size();
	ASSERT_EQ(fp.getFPList(rig.handle(), nullptr, listed.data(), &count), kOK);
	// Slots 2 and 15 set directly plus slot 7 enrolled: three of the four offered records are
	// filled, in ascending slot order.
	ASSERT_EQ(count, 3u);
	EXPECT_EQ(bytesOf(listed[0]), defaultIdentity(2));
	EXPECT_EQ(bytesOf(listed[1]), defaultIdentity(7));
	EXPECT_EQ(bytesOf(listed[2]), defaultIdentity(15));
	for (auto &r : listed)
		COSAPI_FreeFPRecord(&r);
	COSAPI_FreeFPRecord(&enrolled);
}

TEST(UUIDRecordConversion, DataRecordsOfTwoToSixtyTwoBytes)
{
	struct Case {
		size_t length;
		COSRet expected;
	};
	for (const Case &c : { Case{ 0, COS_ARGUMENTBAD }, Case{ 1, COS_ARGUMENTBAD },
			       Case{ 2, COS_OK }, Case{ 34, COS_OK }, Case{ 62, COS_OK },
			       Case{ 63, COS_ARGUMENTBAD }, Case{ 200, COS_ARGUMENTBAD } }) {
		SCOPED_TRACE(c.length);
		// Bytes 1, 2, 3 and so on, so the slot read from the first two bytes is 0x0102.
		Bytes bytes(c.length);
		for (size_t i = 0; i < bytes.size(); ++i)
			bytes[i] = static_cast<unsigned char>(i + 1);
		_COSAPI_FPRecord record;
		std::memset(&record, 0, sizeof(record));
		// InitFPRecord_Data is only called for a non-zero length; for 0 the record is marked as
		// data but holds no bytes.
		if (c.length)
			ASSERT_EQ(COSAPI_InitFPRecord_Data(&record, bytes.data(), bytes.size()), kOK);
		else
			record.kind = COSAPI_FPDATA_DATA;
		_UUIDRecord out;
		ASSERT_EQ(FPAPI_MOCDataModule::fpRecord2UUID(&record, out), c.expected);
		if (c.expected == COS_OK) {
			EXPECT_EQ(out.slot, 0x0102u);
			// The UUID length is the record length minus the two slot bytes: 34 gives 32 and 62
			// gives 60.
			EXPECT_EQ(out.length, c.length - 2);
			_COSAPI_FPRecord back;
			std::memset(&back, 0, sizeof(back));
			ASSERT_EQ(FPAPI_MOCDataModule::uuid2FPRecord(out.slot, out.uuid, out.length,
								     &back),
				  kOK);
			// Converting slot and UUID back must give exactly the original bytes.
			EXPECT_EQ(bytesOf(back), bytes);
			COSAPI_FreeFPRecord(&back);
		}
		COSAPI_FreeFPRecord(&record);
	}
	_COSAPI_FPRecord index = indexRecord(3);
	_UUIDRecord out;
	// An index record and a null record are both refused by the conversion.
	EXPECT_EQ(FPAPI_MOCDataModule::fpRecord2UUID(&index, out), COS_ARGUMENTBAD);
	EXPECT_EQ(FPAPI_MOCDataModule::fpRecord2UUID(nullptr, out), COS_ARGUMENTBAD);
}

/* The data modules over the USB and the serial module simulator. */
struct UsbDataRig : DataModuleRig {
	explicit UsbDataRig(bool led = false) : DataModuleRig(true), fp(&adapter, led) {}
	FPAPI_WBFMOCDataFPModule fp;
};

// Serial counterpart of DataModuleRig. Its members depend on each other in declaration order:
// fingers and device use sim, and fp takes the adapter's address.
struct SerialDataRig {
	explicit SerialDataRig(bool led = false) : fp(&adapter, led) {}
	void *handle() const { return device.handle(); }
	// Gives the adapter a pointer to this rig's own feature block, so that block has to live as
	// long as the adapter.
	void allowIdentify()
	{
		feature.supportVerifyList = true;
		adapter.setFeature(&feature);
	}

	FpModuleSim sim{ FpModuleSim::Link::Serial };
	FpFingerModel fingers{ sim, nullptr, withDataArea(true) };
	FpSimDevice device{ sim };
	BaseAPIEx_SerialFPModule adapter;
	COSFeature_FPModule feature;
	FPAPI_SerialMOCDataFPModule fp;
};

/* The time-out each command of the data modules reached the transport
 * with, the caller's context carrying 250 ms: the state queries wait 2 s,
 * calibration 5 s, abort 1 s, whole images 60 s; every other command,
 * the data-area ones included, waits by the caller's context. */
template <class Rig> void dataModuleTimeOuts()
{
	// Declared first, so it outlives the rig built after it.
	cosapi::test::FakeClock clock;
	Rig rig;
	_cosDeviceContext caller;
	std::memset(&caller, 0, sizeof(caller));
	caller.hasTimeout = 1;
	caller.timeout = 250;
	// A reference to the shared base type lets the same rows run against both the USB and the
	// serial module.
	FPAPI_MOCDataModule &fp = rig.fp;
	void *h = rig.handle();
	void *c = &caller;
	const struct {
		const char *what;
		uint8_t command;
		std::function<void()> run;
		uint64_t timeoutMs;
	} rows[] = {
		{ "enrol start", 0x31,
		  [&] {
			  _COSAPI_EnrollFPMessage m;
			  std::memset(&m, 0, sizeof(m));
			  m.target = indexRecord(2);
			  m.count = 1;
			  fp.enrollFP(h, c, &m);
		  },
		  250 },
		{ "enrol state", 0xF1,
		  [&] {
			  rig.sim.script(0xF1, { FpReply::ok() });
			  fp.getEnrollFPState(h, c, nullptr, nullptr);
		  },
		  2000 },
		{ "its record read", 0xA6, [] {}, 250 },
		{ "its record store", 0xA5, [] {}, 250 },
		{ "verify start", 0x32,
		  [&] {
			  _COSAPI_VerifyFPMessage m;
			  std::memset(&m, 0, sizeof(m));
			  m.kind = COSAPI_VERIFY_ONE;
			  m.record = indexRecord(2);
			  fp.verifyFP(h, c, &m);
		  },
		  250 },
		{ "verify state", 0xF1,
		  [&] {
			  size_t n = 0;
			  fp.getVerifyFPState(h, c, nullptr, nullptr, &n);
		  },
		  2000 },
		{ "abort", 0xF2, [&] { fp.abortFP(h, c); }, 1000 },
		{ "calibration", 0x40, [&] { fp.calibrateFP(h, c); }, 5000 },
		{ "index table", 0x1F,
		  [&] {
			  size_t n = 0;
			  fp.getFPList(h, c, nullptr, &n);
		  },
		  250 },
		{ "firmware index table", 0x1E,
		  [&] {
			  size_t n = 0;
			  fp.getFPListBios(h, c, nullptr, &n);
		  },
		  250 },
		{ "record read", 0xA6,
		  [&] {
			  std::vector<uint64_t> ids{ 3 };
			  std::vector<_UUIDRecord> out;
			  fp.readUUIDRecords(h, c, ids, out);
		  },
		  250 },
		{ "delete", 0x0C,
		  [&] {
			  _COSAPI_FPRecord r = indexRecord(2);
			  fp.deleteFP(h, c, &r, 1);
		  },
		  250 },
		{ "delete all", 0x0D, [&] { fp.deleteFP(h, c, nullptr, 0); }, 250 },
		{ "image", 0x44,
		  [&] {
			  size_t n = 0;
			  fp.getSensorImage(h, c, 1, nullptr, &n);
		  },
		  60000 },
	};
	// Rows run in order, and each checks only the last request with its command, so a later row
	// sending the same command (the second 0xA6 row) replaces the one checked before.
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		row.run();
		const auto sent = requestsOf(rig.sim, row.command);
		ASSERT_FALSE(sent.empty());
		EXPECT_TRUE(sent.back().hasTimeout);
		EXPECT_EQ(sent.back().timeoutMs, row.timeoutMs);
		// The caller's context must not be changed by the longer time-outs the module chose.
		EXPECT_EQ(caller.timeout, 250u);
	}
}

TEST(UUIDRecordTimeOuts, VendorClassUsb)
{
	dataModuleTimeOuts<UsbDataRig>();
}

TEST(UUIDRecordTimeOuts, SerialUart)
{
	dataModuleTimeOuts<SerialDataRig>();
}

/* The serial data module makes one exchange per command: a CRC-error
 * status is the result, not a reason to ask again. Identification needs
 * the verify-list feature as on USB. */
TEST(SerialUUIDRecords, OneExchangePerCommandAndIdentificationNeedsTheFeature)
{
	cosapi::test::FakeClock clock;
	SerialDataRig rig;
	// The first reply carries status 0xFF; a second, successful reply is queued but must never be
	// asked for.
	rig.sim.script(0x31, { FpReply::withStatus(0xFF), FpReply::ok() });
	_COSAPI_EnrollFPMessage m;
	std::memset(&m, 0, sizeof(m));
	m.target = indexRecord(2);
	m.count = 1;
	EXPECT_EQ(rig.fp.enrollFP(rig.handle(), nullptr, &m), COS_COMMAND_CRC_ERROR);
	EXPECT_EQ(requestsOf(rig.sim, 0x31).size(), 1u);

	std::vector<_COSAPI_FPRecord> list{ indexRecord(3) };
	_COSAPI_VerifyFPMessage many;
	std::memset(&many, 0, sizeof(many));
	many.kind = COSAPI_VERIFY_LIST;
	many.list.records = list.data();
	many.list.count = list.size();
	EXPECT_EQ(rig.fp.verifyFP(rig.handle(), nullptr, &many), COS_NOT_SUPPORTED);
	EXPECT_TRUE(requestsOf(rig.sim, 0x33).empty());
	rig.allowIdentify();
	EXPECT_EQ(rig.fp.verifyFP(rig.handle(), nullptr, &many), kOK);
	EXPECT_EQ(requestsOf(rig.sim, 0x33).size(), 1u);
}

/* Every byte of the index table is read, whatever its length; the image
 * kinds are 0 to 2 (no chunked capture). */
template <class Rig> void tableAndImageKinds()
{
	cosapi::test::FakeClock clock;
	Rig rig;
	_COSAPI_FPRecord records[3];
	std::memset(records, 0, sizeof(records));
	size_t count = 3;
	// The index table is a bit map, least significant bit first: 0x01 in byte 0 gives slot 0, 0x80
	// in byte 1 gives slot 8 + 7 = 15.
	rig.sim.script(0x1F, { FpReply::ok(Bytes{ 0x01, 0x80 }) });
	ASSERT_EQ(rig.fp.getFPList(rig.handle(), nullptr, records, &count), kOK);
	ASSERT_EQ(count, 2u);
	EXPECT_EQ(records[0].index, 0u);
	EXPECT_EQ(records[1].index, 15u);
	// 40 bytes with only the top bit of the last byte set: slot 39 × 8 + 7 = 319.
	Bytes wide(40, 0x00);
	wide[39] = 0x80;
	rig.sim.script(0x1F, { FpReply::ok(wide) });
	count = 3;
	ASSERT_EQ(rig.fp.getFPList(rig.handle(), nullptr, records, &count), kOK);
	ASSERT_EQ(count, 1u);
	EXPECT_EQ(records[0].index, 319u);

	const size_t sent = rig.sim.requests().size();
	size_t length = 0;
	// Image kind 3 is refused without sending any request.
	EXPECT_EQ(rig.fp.getSensorImage(rig.handle(), nullptr, 3, nullptr, &length),
		  COS_NOT_SUPPORTED);
	EXPECT_EQ(rig.sim.requests().size(), sent);
}

TEST(UUIDRecordTables, VendorClassUsb)
{
	tableAndImageKinds<UsbDataRig>();
}

TEST(UUIDRecordTables, SerialUart)
{
	tableAndImageKinds<SerialDataRig>();
}

TEST(UUIDRecordObjects, NoTransportIsBaseAPIInvalid)
{
	// A module with no transport refuses each call with COS_BASEAPI_INVALID, even when the count
	// pointer is null.
	FPAPI_WBFMOCDataFPModule fp(nullptr, false);
	size_t count = 0;
	EXPECT_EQ(fp.getFPList(nullptr, nullptr, nullptr, &count), COS_BASEAPI_INVALID);
	EXPECT_EQ(fp.getFPList(nullptr, nullptr, nullptr, nullptr), COS_BASEAPI_INVALID);
	EXPECT_EQ(fp.abortFP(nullptr, nullptr), COS_BASEAPI_INVALID);
	unsigned char image[4];
	size_t length = sizeof(image);
	EXPECT_EQ(fp.getSensorImage(nullptr, nullptr, 0, image, &length), COS_BASEAPI_INVALID);
}

/* LED actions on a clock the test steps: a verification that ends in a
 * match leaves one stop action 3 s out; waiting polls schedule nothing. */
TEST(UUIDRecordLed, AMatchSchedulesOneStopThreeSecondsLater)
{
	// Constructed first, so it is in place before any LED thread starts and outlives the rig and
	// module.
	cosapi::test::StepClock clock;
	DataModuleRig rig(true);
	ASSERT_NE(rig.handle(), nullptr);
	FPAPI_WBFMOCDataFPModule fp(&rig.adapter, true);
	ActionManager &manager = ActionManager::instance();
	// Settled means every live action thread is asleep on the step clock, so advancing it moves
	// them by a known step.
	auto settled = [&] {
		return clock.waitFor([&] { return clock.sleepers() == manager.liveThreads(); });
	};
	// ActionManager is a single instance shared across tests, so threads left by earlier tests
	// must end before counting starts.
	ASSERT_TRUE(clock.waitFor([&] { return manager.liveThreads() == 0; }));

	rig.fingers.setSlot(4, 5);
	rig.fingers.touch({ Touch::waiting(), Touch::good(5) });
	_COSAPI_VerifyFPMessage one;
	std::memset(&one, 0, sizeof(one));
	one.kind = COSAPI_VERIFY_ONE;
	one.record = indexRecord(4);
	ASSERT_EQ(fp.verifyFP(rig.handle(), nullptr, &one), kOK);
	EXPECT_EQ(manager.pendingCount(), 1u);
	size_t count = 0;
	// The first touch is a waiting one, so the first poll reports COS_DEV_WAITING with one action
	// thread alive.
	ASSERT_EQ(fp.getVerifyFPState(rig.handle(), nullptr, nullptr, nullptr, &count),
		  COS_DEV_WAITING);
	EXPECT_EQ(manager.liveThreads(), 1u);
	// The match starts a second thread; one action is still pending, which the comment below names
	// as the stop.
	ASSERT_EQ(fp.getVerifyFPState(rig.handle(), nullptr, nullptr, nullptr, &count), kOK);
	EXPECT_EQ(manager.liveThreads(), 2u);
	EXPECT_EQ(manager.pendingCount(), 1u);

	/* The start is cancelled; the stop stays pending for 14 steps. */
	for (int s = 0; s < 14; ++s) {
		ASSERT_TRUE(settled());
		clock.advanceMs(ActionManager::kStepMs);
	}
	ASSERT_TRUE(settled());
	EXPECT_EQ(manager.pendingCount(), 1u);
	clock.advanceMs(ActionManager::kStepMs);
	// Once the stop has run, every action thread ends and nothing is pending.
	ASSERT_TRUE(clock.waitFor([&] { return manager.liveThreads() == 0; }));
	EXPECT_EQ(manager.pendingCount(), 0u);
}

/* Which calls schedule an LED action and when it runs, in 200 ms steps
 * (0: nothing scheduled): 10 ms delays run at the first step, the stop
 * after a verification at the fifteenth (3 s). Polls that say the module
 * is still at work schedule nothing; on USB neither do the finger codes of
 * an enrolment, on the serial module they schedule a stop. */
class LedSchedule
{
public:
	explicit LedSchedule(cosapi::test::StepClock &clock)
		: clock_(clock), manager_(ActionManager::instance())
	{
	}
	// Waits until the number of threads asleep on the clock equals the live action threads; false
	// once the clock's guard runs out.
	bool settled()
	{
		return clock_.waitFor([&] { return clock_.sleepers() == manager_.liveThreads(); });
	}
	// Steps the clock until no action thread is alive, so the next call starts with nothing
	// pending.
	bool drain()
	{
		while (manager_.liveThreads() > 0) {
			if (!settled())
				return false;
			clock_.advanceMs(ActionManager::kStepMs);
		}
		return true;
	}
	/* Runs call on a thread of its own, stepping the clock by 1 ms while
	 * the call sleeps (the serial exchange pauses between its phases), and
	 * counts the steps until the action it scheduled has run. The clock
	 * moves only while the caller itself sleeps: a delay thread the call
	 * has started also sleeps on it, and must not be stepped towards its
	 * deadline while a slow caller is still at work. */
	int stepsOf(const std::function<void()> &call)
	{
		// Leftover actions from a previous call would otherwise be counted against this one.
		EXPECT_TRUE(drain());
		std::atomic<bool> done{ false };
		std::thread caller([&] {
			call();
			done = true;
		});
		while (!done) {
			// More sleepers than action threads means the caller itself is asleep on the clock, so
			// a 1 ms step serves it and no delay thread.
			if (!clock_.waitFor([&] {
				    return done || clock_.sleepers() > manager_.liveThreads();
			    }))
				break;
			if (!done)
				clock_.advanceMs(1);
		}
		caller.join();
		// 0 steps: the call left nothing pending.
		if (manager_.pendingCount() == 0)
			return 0;
		int steps = 0;
		// 40 steps (8 s of virtual time) caps the count if an action never runs.
		while (manager_.pendingCount() > 0 && steps < 40) {
			if (!settled())
				break;
			clock_.advanceMs(ActionManager::kStepMs);
			++steps;
			// Lets the threads react to the step before pendingCount is checked again; the result
			// is not used.
			settled();
		}
		return steps;
	}

private:
	cosapi::test::StepClock &clock_;
	ActionManager &manager_;
};

template <class Rig> void ledSchedule(bool serial)
{
	cosapi::test::StepClock clock;
	Rig rig(true);
	LedSchedule led(clock);
	FPAPI_MOCDataModule &fp = rig.fp;
	void *h = rig.handle();
	_COSAPI_EnrollFPMessage enrol;
	std::memset(&enrol, 0, sizeof(enrol));
	enrol.target = indexRecord(2);
	enrol.count = 1;
	_COSAPI_VerifyFPMessage verify;
	std::memset(&verify, 0, sizeof(verify));
	verify.kind = COSAPI_VERIFY_ONE;
	verify.record = indexRecord(2);
	// status is a parameter of this factory, which returns before the row runs, so it is captured
	// by value; rig, fp and h are captured by reference.
	auto enrolState = [&](uint8_t status) {
		return [&, status] {
			rig.sim.script(0xF1, { FpReply::withStatus(status) });
			fp.getEnrollFPState(h, nullptr, nullptr, nullptr);
		};
	};
	auto verifyState = [&](FpReply reply) {
		return [&, reply] {
			rig.sim.script(0xF1, { reply });
			size_t n = 0;
			fp.getVerifyFPState(h, nullptr, nullptr, nullptr, &n);
		};
	};
	// The no-finger and several-fingers codes schedule a stop one step out on the serial module
	// and nothing on USB.
	const int fingerCodeSteps = serial ? 1 : 0;
	const struct {
		const char *what;
		std::function<void()> call;
		int steps;
	} rows[] = {
		{ "enrol start accepted", [&] { fp.enrollFP(h, nullptr, &enrol); }, 1 },
		{ "enrol start refused",
		  [&] {
			  rig.sim.script(0x31, { FpReply::withStatus(0xFC) });
			  fp.enrollFP(h, nullptr, &enrol);
		  },
		  1 },
		{ "enrol start without a message", [&] { fp.enrollFP(h, nullptr, nullptr); }, 1 },
		{ "enrol state waiting", enrolState(0xF0), 0 },
		{ "enrol state finger off", enrolState(0xEB), 0 },
		{ "enrol state no finger", enrolState(0xE7), fingerCodeSteps },
		{ "enrol state several fingers", enrolState(0xEC), fingerCodeSteps },
		{ "enrol state complete", enrolState(0x00), 1 },
		{ "enrol state failed", enrolState(0xE2), 1 },
		{ "verify start accepted", [&] { fp.verifyFP(h, nullptr, &verify); }, 1 },
		{ "verify start refused",
		  [&] {
			  rig.sim.script(0x32, { FpReply::withStatus(0xFC) });
			  fp.verifyFP(h, nullptr, &verify);
		  },
		  1 },
		{ "verify state waiting", verifyState(FpReply::withStatus(0xF0)), 0 },
		{ "verify state finger off", verifyState(FpReply::withStatus(0xEB)), 0 },
		{ "verify state match", verifyState(FpReply::ok(Bytes{ 0x00, 0x02, 0x01, 0xF4 })), 15 },
		{ "verify state no match", verifyState(FpReply::withStatus(0xE2)), 15 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		EXPECT_EQ(led.stepsOf(row.call), row.steps);
	}
	// Drained so that no action thread outlives the rig and clock of this test.
	EXPECT_TRUE(led.drain());
}

TEST(UUIDRecordLed, VendorClassUsbSchedule)
{
	ledSchedule<UsbDataRig>(false);
}

TEST(UUIDRecordLed, SerialUartSchedule)
{
	ledSchedule<SerialDataRig>(true);
}

/* Without the LED flag nothing is scheduled. */
TEST(UUIDRecordLed, WithoutTheFlagNothingIsScheduled)
{
	cosapi::test::StepClock clock;
	// false turns off the module's LED flag; the data area is still present.
	UsbDataRig rig(false);
	LedSchedule led(clock);
	_COSAPI_EnrollFPMessage enrol;
	std::memset(&enrol, 0, sizeof(enrol));
	enrol.target = indexRecord(2);
	enrol.count = 1;
	EXPECT_EQ(led.stepsOf([&] { rig.fp.enrollFP(rig.handle(), nullptr, &enrol); }), 0);
	// Even an enrolment start without a message, which schedules a step-one action when the flag
	// is on, schedules nothing here.
	EXPECT_EQ(led.stepsOf([&] { rig.fp.enrollFP(rig.handle(), nullptr, nullptr); }), 0);
}

} /* namespace */
