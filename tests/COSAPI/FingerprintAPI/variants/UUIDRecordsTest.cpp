/* The data-area variants' slot identities over the module simulator: range
 * reads and writes of the 64-byte records, default identities, data records
 * in and out of every operation, and the record conversions' limits. */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/FingerprintAPI/ActionManager.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCDataFPModule.h"
#include "FingerprintAPI/variants/DataModuleFixture.h"
#include "FingerprintAPI/variants/StepClock.h"
#include "support/FakeClock.h"

namespace {

using namespace varianttest;

constexpr COSRet kOK = COS_OK;

class UUIDRecords : public ::testing::Test
{
protected:
	explicit UUIDRecords(bool area = true) : rig(area) {}
	void SetUp() override { ASSERT_NE(rig.handle(), nullptr); }
	void TearDown() override { EXPECT_TRUE(rig.sim.protocolErrors().empty()); }

	/* Enrols slot in one touch and returns the record the completion gives
	 * for a record of the given kind. */
	_COSAPI_FPRecord enrolSlot(uint64_t slot, bool asData)
	{
		rig.fingers.touch({ Touch::good(5) });
		_COSAPI_EnrollFPMessage m;
		std::memset(&m, 0, sizeof(m));
		m.target = indexRecord(slot);
		m.count = 1;
		EXPECT_EQ(fp.enrollFP(rig.handle(), nullptr, &m), kOK);
		_COSAPI_FPRecord out = asData ? dataWanted() : indexRecord(0);
		COSRet ret = COS_DEV_WAITING;
		for (int i = 0; i < 8 && ret != kOK; ++i)
			ret = fp.getEnrollFPState(rig.handle(), nullptr, nullptr, &out);
		EXPECT_EQ(ret, kOK);
		return out;
	}

	cosapi::test::FakeClock clock;
	DataModuleRig rig;
	FPAPI_WBFMOCDataFPModule fp{ &rig.adapter, false };
};

class UUIDRecordsWithoutArea : public UUIDRecords
{
protected:
	UUIDRecordsWithoutArea() : UUIDRecords(false) {}
};

TEST_F(UUIDRecords, ACompletedEnrolmentStoresItsRecordAndNamesIt)
{
	_COSAPI_FPRecord enrolled = enrolSlot(5, true);
	const Bytes record = bytesOf(enrolled);
	ASSERT_EQ(record.size(), 34u);
	EXPECT_EQ(record[0], 0x00);
	EXPECT_EQ(record[1], 0x05);
	const Bytes uuid(record.begin() + 2, record.end());
	EXPECT_NE(uuid, Bytes(32, 0x33));

	const auto reads = requestsOf(rig.sim, 0xA6);
	const auto writes = requestsOf(rig.sim, 0xA5);
	ASSERT_EQ(reads.size(), 1u);
	ASSERT_EQ(writes.size(), 1u);
	EXPECT_EQ(payloadOf(reads[0]), (Bytes{ 0x01, 0x40, 0x00, 0x40 }));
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
	EXPECT_EQ(fp.isFPRecordsEqual(rig.handle(), nullptr, &slot5, &listed[0]), kOK);
	_COSAPI_FPRecord again = enrolSlot(5, true);
	EXPECT_NE(bytesOf(again), record);
	EXPECT_EQ(fp.isFPRecordsEqual(rig.handle(), nullptr, &again, &listed[0]),
		  COS_IN_DATA_INVALID);
	EXPECT_EQ(fp.isFPRecordsEqual(rig.handle(), nullptr, &slot5, &again), kOK);

	COSAPI_FreeFPRecord(&enrolled);
	COSAPI_FreeFPRecord(&again);
	COSAPI_FreeFPRecord(&listed[0]);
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
	EXPECT_EQ(ids, (std::vector<uint64_t>{ 2, 4, 9 }));
	ASSERT_EQ(out.size(), 3u);
	EXPECT_EQ(out[0].slot, 2u);
	EXPECT_EQ(out[1].slot, 4u);
	EXPECT_EQ(out[2].slot, 9u);
	const auto reads = requestsOf(rig.sim, 0xA6);
	ASSERT_EQ(reads.size(), 1u);
	EXPECT_EQ(payloadOf(reads[0]), (Bytes{ 0x00, 0x80, 0x02, 0x00 }));

	std::vector<uint64_t> none;
	EXPECT_EQ(fp.readUUIDRecords(rig.handle(), nullptr, none, out), COS_ARGUMENTBAD);
}

TEST_F(UUIDRecords, AShortAreaReplyIsRefused)
{
	rig.sim.script(0xA6, { FpReply::ok(Bytes(319, 0x00)) });
	std::vector<uint64_t> ids{ 7, 3 };
	std::vector<_UUIDRecord> out;
	EXPECT_EQ(fp.readUUIDRecords(rig.handle(), nullptr, ids, out), COS_IN_DATA_INVALID);
	EXPECT_TRUE(out.empty());
	const auto reads = requestsOf(rig.sim, 0xA6);
	ASSERT_EQ(reads.size(), 1u);
	EXPECT_EQ(payloadOf(reads[0]), (Bytes{ 0x00, 0xC0, 0x01, 0x40 }));
}

/* Stored bytes that do not describe the slot read as its default record:
 * another slot's number, or a UUID length that does not fit its field. */
TEST_F(UUIDRecords, StoredRecordsThatDoNotFitReadAsTheDefault)
{
	struct Case {
		const char *what;
		Bytes stored;
	};
	Bytes otherSlot(64, 0x00);
	otherSlot[1] = 6;
	otherSlot[3] = 32;
	Bytes tooLong(64, 0x00);
	tooLong[1] = 5;
	tooLong[3] = 61;
	Bytes erased(64, 0xFF);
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
	Bytes named{ 0x00, 0x05 };
	named.insert(named.end(), 32, 0x77);
	_COSAPI_FPRecord record = dataRecord(named);

	_COSAPI_VerifyFPMessage one;
	std::memset(&one, 0, sizeof(one));
	one.kind = COSAPI_VERIFY_ONE;
	one.record = record;
	one.param = 65541;
	ASSERT_EQ(fp.verifyFP(rig.handle(), nullptr, &one), kOK);

	std::vector<_COSAPI_FPRecord> list{ indexRecord(3), record, indexRecord(300) };
	_COSAPI_VerifyFPMessage many;
	std::memset(&many, 0, sizeof(many));
	many.kind = COSAPI_VERIFY_LIST;
	many.list.records = list.data();
	many.list.count = list.size();
	ASSERT_EQ(fp.verifyFP(rig.handle(), nullptr, &many), kOK);

	const std::vector<uint8_t> areaBefore = rig.fingers.dataArea();
	ASSERT_EQ(fp.deleteFP(rig.handle(), nullptr, &record, 1), kOK);
	EXPECT_FALSE(rig.fingers.slotFinger(5).has_value());
	EXPECT_EQ(rig.fingers.dataArea(), areaBefore);

	ASSERT_EQ(requestsOf(rig.sim, 0x32).size(), 1u);
	EXPECT_EQ(payloadOf(requestsOf(rig.sim, 0x32)[0]), (Bytes{ 0x00, 0x05, 0x00, 0x05 }));
	ASSERT_EQ(requestsOf(rig.sim, 0x33).size(), 1u);
	EXPECT_EQ(payloadOf(requestsOf(rig.sim, 0x33)[0]), (Bytes{ 0x03, 0x05, 0x2C }));
	ASSERT_EQ(requestsOf(rig.sim, 0x0C).size(), 1u);
	EXPECT_EQ(payloadOf(requestsOf(rig.sim, 0x0C)[0]), (Bytes{ 0x00, 0x05, 0x00, 0x01 }));

	/* A record that does not fit names no slot and stops before anything is sent. */
	_COSAPI_FPRecord tooLong = dataRecord(Bytes(63, 0x01));
	const size_t sent = rig.sim.requests().size();
	EXPECT_EQ(fp.deleteFP(rig.handle(), nullptr, &tooLong, 1), COS_ARGUMENTBAD);
	one.record = tooLong;
	EXPECT_EQ(fp.verifyFP(rig.handle(), nullptr, &one), COS_ARGUMENTBAD);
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
	result.record = dataWanted();
	size_t count = 0;
	COSRet ret = COS_DEV_WAITING;
	for (int i = 0; i < 8 && ret != kOK; ++i)
		ret = fp.getVerifyFPState(rig.handle(), nullptr, nullptr, &result, &count);
	ASSERT_EQ(ret, kOK);
	EXPECT_EQ(count, 1u);
	EXPECT_EQ(bytesOf(result.record), bytesOf(enrolled));
	EXPECT_EQ(result.value, 500u);
	COSAPI_FreeFPRecord(&result.record);
	COSAPI_FreeFPRecord(&enrolled);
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
	rig.sim.script(0xA6, { FpReply::ok(Bytes(3, 0x00)) });
	_COSAPI_VerifyFPResult result;
	std::memset(&result, 0, sizeof(result));
	result.record = dataWanted();
	size_t count = 7;
	COSRet ret = COS_DEV_WAITING;
	for (int i = 0; i < 8 && ret == COS_DEV_WAITING; ++i)
		ret = fp.getVerifyFPState(rig.handle(), nullptr, nullptr, &result, &count);
	EXPECT_EQ(ret, COS_IN_DATA_INVALID);
	EXPECT_EQ(count, 7u);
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
	many.list.records = &bad;
	many.list.count = 0;
	EXPECT_EQ(fp.verifyFP(rig.handle(), nullptr, &many), COS_NOT_SUPPORTED);
	EXPECT_TRUE(rig.sim.requests().empty());
	rig.allowIdentify();
	ASSERT_EQ(fp.verifyFP(rig.handle(), nullptr, &many), kOK);
	ASSERT_EQ(requestsOf(rig.sim, 0x33).size(), 1u);
	EXPECT_TRUE(payloadOf(requestsOf(rig.sim, 0x33)[0]).empty());
}

TEST_F(UUIDRecordsWithoutArea, EveryRecordCarriesTheDefaultIdentityAndNothingIsWritten)
{
	rig.fingers.setSlot(2, 1);
	rig.fingers.setSlot(15, 2);
	_COSAPI_FPRecord enrolled = enrolSlot(7, true);
	EXPECT_EQ(bytesOf(enrolled), defaultIdentity(7));
	EXPECT_TRUE(requestsOf(rig.sim, 0xA5).empty());

	std::vector<_COSAPI_FPRecord> listed(4);
	for (auto &r : listed)
		r = dataWanted();
	size_t count = listed.size();
	ASSERT_EQ(fp.getFPList(rig.handle(), nullptr, listed.data(), &count), kOK);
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
		Bytes bytes(c.length);
		for (size_t i = 0; i < bytes.size(); ++i)
			bytes[i] = static_cast<unsigned char>(i + 1);
		_COSAPI_FPRecord record;
		std::memset(&record, 0, sizeof(record));
		if (c.length)
			ASSERT_EQ(COSAPI_InitFPRecord_Data(&record, bytes.data(), bytes.size()), kOK);
		else
			record.kind = COSAPI_FPDATA_DATA;
		_UUIDRecord out;
		ASSERT_EQ(FPAPI_MOCDataModule::fpRecord2UUID(&record, out), c.expected);
		if (c.expected == COS_OK) {
			EXPECT_EQ(out.slot, 0x0102u);
			EXPECT_EQ(out.length, c.length - 2);
			_COSAPI_FPRecord back;
			std::memset(&back, 0, sizeof(back));
			ASSERT_EQ(FPAPI_MOCDataModule::uuid2FPRecord(out.slot, out.uuid, out.length,
								     &back),
				  kOK);
			EXPECT_EQ(bytesOf(back), bytes);
			COSAPI_FreeFPRecord(&back);
		}
		COSAPI_FreeFPRecord(&record);
	}
	_COSAPI_FPRecord index = indexRecord(3);
	_UUIDRecord out;
	EXPECT_EQ(FPAPI_MOCDataModule::fpRecord2UUID(&index, out), COS_ARGUMENTBAD);
	EXPECT_EQ(FPAPI_MOCDataModule::fpRecord2UUID(nullptr, out), COS_ARGUMENTBAD);
}

TEST(UUIDRecordObjects, NoTransportIsBaseAPIInvalid)
{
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
	cosapi::test::StepClock clock;
	DataModuleRig rig(true);
	ASSERT_NE(rig.handle(), nullptr);
	FPAPI_WBFMOCDataFPModule fp(&rig.adapter, true);
	ActionManager &manager = ActionManager::instance();
	auto settled = [&] {
		return clock.waitFor([&] { return clock.sleepers() == manager.liveThreads(); });
	};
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
	ASSERT_EQ(fp.getVerifyFPState(rig.handle(), nullptr, nullptr, nullptr, &count),
		  COS_DEV_WAITING);
	EXPECT_EQ(manager.liveThreads(), 1u);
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
	ASSERT_TRUE(clock.waitFor([&] { return manager.liveThreads() == 0; }));
	EXPECT_EQ(manager.pendingCount(), 0u);
}

} /* namespace */
