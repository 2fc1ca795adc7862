/* Enrolment and verification state machines of one device session against
 * a scripted device library. */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommMutex.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "FakeFingerApi.h"
#include "devices/DeviceManager.h"
#include "devices/FingerDevice.h"
#include "support/FakeClock.h"

namespace {

// One enrolment callback call as the test saw it. The record pointer is kept only as its presence
// plus the record's index.
struct EnrollEvent {
	COSRet code;
	unsigned long progress;
	bool record;
	uint64_t index;
	// Compares code, progress and record presence only, so an expected event with index 0 still
	// matches a final event whose record has another index.
	bool operator==(const EnrollEvent &o) const
	{
		return code == o.code && progress == o.progress && record == o.record;
	}
};

// One verification callback call: its code, the final flag widened from unsigned char, and the
// count passed with it.
struct VerifyEvent {
	COSRet code;
	int final;
	unsigned long count;
	bool operator==(const VerifyEvent &o) const
	{
		return code == o.code && final == o.final && count == o.count;
	}
};

// Lets gtest print events in failure messages. The code is shown in hex, then the stream is set
// back to decimal so the numbers after it are not printed in hex.
std::ostream &operator<<(std::ostream &os, const EnrollEvent &e)
{
	return os << "{0x" << std::hex << e.code << std::dec << ", " << e.progress << ", "
		  << e.record << "}";
}
std::ostream &operator<<(std::ostream &os, const VerifyEvent &e)
{
	return os << "{0x" << std::hex << e.code << std::dec << ", " << e.final << ", " << e.count
		  << "}";
}

// Collects every callback in call order. Tests pass it as the user pointer and compare the whole
// sequence or its last entry.
struct Recorder {
	std::vector<EnrollEvent> enroll;
	std::vector<VerifyEvent> verify;
};

// The user pointer must point to a Recorder. Returns 0 after recording.
int onEnroll(int code, unsigned long progress, const _COSAPI_FPRecord *record, void *user)
{
	static_cast<Recorder *>(user)->enroll.push_back(
		{ static_cast<COSRet>(code), progress, record != nullptr, record ? record->index : 0 });
	return 0;
}

// The result structure is ignored. Matched records are checked only through count.
int onVerify(int code, unsigned char final, const _COSAPI_VerifyFPResult *, unsigned long count,
	     void *user)
{
	static_cast<Recorder *>(user)->verify.push_back({ static_cast<COSRet>(code), final, count });
	return 0;
}

// Each test gets a fresh fake library, support object, clock and recorder. SetUp adds one element,
// type 7 at /dev/kvtest0, which connected() and the manager tests open.
class FingerDeviceTest : public ::testing::Test
{
protected:
	void SetUp() override { api.elements.push_back(makeElement(7, "/dev/kvtest0")); }

	// Builds a device on the first element and connects it with the second argument true. A failed
	// connect is an EXPECT, not an ASSERT, so the test goes on with the returned device and fails
	// later with more context.
	std::shared_ptr<FingerDevice> connected()
	{
		auto device = std::make_shared<FingerDevice>(api.elements[0], api, support);
		bool already = false;
		EXPECT_EQ(COS_OK, device->connect(already, true));
		return device;
	}

	/* A verification that waits on the module, stopped from this thread
	 * once it polls; the verification's result. */
	COSRet stoppedVerification(FingerDevice &device)
	{
		// Without a fallback state the scripted states would run out. Waiting keeps the poll going
		// until the stop arrives.
		api.verifyFallback = COS_DEV_WAITING;
		_COSAPI_FPRecord *records = nullptr;
		EXPECT_EQ(COS_OK, FingerDevice::newFPRecord(uint64_t{ 3 }, &records));
		COSRet result = COS_OK;
		// The worker writes result by reference. It is read only after join, so the two threads
		// never touch it at once.
		std::thread worker([&]() { result = device.verify(records, 1, 3, onVerify, &rec); });
		// Waiting for three polls puts the stop inside the polling loop rather than before the
		// verification has started.
		while (api.verifyPolls.load() < 3)
			std::this_thread::yield();
		// The same stopEnroll call also stops a verification.
		EXPECT_EQ(COS_OK, device.stopEnroll());
		worker.join();
		// Freed only after join, because the worker's verify reads the record until it returns.
		FingerDevice::freeFPRecord(records);
		return result;
	}

	// Counts events with the final flag set. The tests expect exactly one per operation, whichever
	// way it ended.
	size_t finalVerifyCalls() const
	{
		size_t n = 0;
		for (const VerifyEvent &e : rec.verify)
			n += e.final ? 1 : 0;
		return n;
	}

	QuietSyslog quiet;
	cosapi::test::FakeClock clock;
	FakeFingerApi api;
	FakeSupport support;
	Recorder rec;
};

/* ---- slot choice ---- */

struct WindowCase {
	// Record indexes the fake reports as occupied.
	std::vector<uint64_t> slots;
	bool startValid;
	// start and total feed start_enroll_id and the maximum record count. A total of 0 means none
	// is configured, as the cases below show.
	size_t start;
	size_t total;
	COSRet result;
	uint64_t target;
	// Ignored by every case that does not give it, since the default is 0.
	uint64_t firstIndex = 0; /* the device's own first record index */
};

class EnrollWindowTest : public FingerDeviceTest, public ::testing::WithParamInterface<WindowCase>
{
};

// Capacity is 40 and a single OK state ends the enrolment at its first poll, so only the slot
// choice is tested. On failure nothing is started and one callback reports the result with
// progress 0.
TEST_P(EnrollWindowTest, PicksTheLowestFreeSlotOfTheWindow)
{
	const WindowCase &c = GetParam();
	api.slots = c.slots;
	api.info.recordCapacity = 40;
	api.info.firstRecordIndex = c.firstIndex;
	support.options().startEnrollIdValid = c.startValid;
	support.options().startEnrollId = c.start;
	support.options().maxTotalRecordCount = c.total;
	api.enrollStates = { COS_OK };
	auto device = connected();
	EXPECT_EQ(c.result, device->enroll(onEnroll, &rec));
	if (c.result == COS_OK) {
		ASSERT_EQ(1u, api.enrollTargets.size());
		EXPECT_EQ(c.target, api.enrollTargets[0]);
	} else {
		EXPECT_TRUE(api.enrollTargets.empty());
		ASSERT_EQ(1u, rec.enroll.size());
		EXPECT_EQ((EnrollEvent{ c.result, 0, false, 0 }), rec.enroll[0]);
	}
}

// Worked cases. Slots 0,1,2,4 in window [0,10) give 3. Ten full slots give storage full. Start 20
// ignores slots below it and gives 20. Total 0 with capacity 40 and start 30 makes [30,40), so 32.
// Unset start uses first index 5, so 7. Start 41 or -1 lies past capacity 40.
INSTANTIATE_TEST_SUITE_P(
	Windows, EnrollWindowTest,
	::testing::Values(WindowCase{ { 0, 1, 2, 4 }, true, 0, 10, COS_OK, 3 },
			  WindowCase{ { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, true, 0, 10,
				      COS_DEV_STORAGE_FULL, 0 },
			  WindowCase{ { 0, 1, 2, 3, 4, 5 }, true, 20, 10, COS_OK, 20 },
			  /* no configured total: the device's capacity less the start */
			  WindowCase{ { 30, 31 }, true, 30, 0, COS_OK, 32 },
			  WindowCase{ { 30, 31, 32, 33, 34, 35, 36, 37, 38, 39 }, true, 30, 0,
				      COS_DEV_STORAGE_FULL, 0 },
			  /* no start_enroll_id: the device's first record index */
			  WindowCase{ { 5, 6 }, false, 0, 10, COS_OK, 7, 5 },
			  /* a start past the device, or -1, leaves nothing to enrol into */
			  WindowCase{ {}, true, 41, 10, COS_DEV_STORAGE_FULL, 0 },
			  WindowCase{ {}, true, static_cast<size_t>(-1), 10,
				      COS_DEV_STORAGE_FULL, 0 }));

TEST_F(FingerDeviceTest, FingerListBeyondOneHundredIsReadWhole)
{
	// 150 occupied slots out of 200, so the lowest free slot is 150. The expected list count is
	// above one hundred, so it must come back whole.
	api.info.recordCapacity = 200;
	for (uint64_t i = 0; i < 150; ++i)
		api.slots.push_back(i);
	api.enrollStates = { COS_OK };
	auto device = connected();
	ASSERT_EQ(COS_OK, device->enroll(onEnroll, &rec));
	ASSERT_EQ(1u, api.enrollTargets.size());
	EXPECT_EQ(150u, api.enrollTargets[0]);

	_COSAPI_FPRecord *list = nullptr;
	size_t count = 0;
	ASSERT_EQ(COS_OK, device->getFPList(&list, &count));
	/* The 150 fingers and the one just enrolled. */
	EXPECT_EQ(151u, count);
	FingerDevice::freeFPList(list, count);
}

TEST_F(FingerDeviceTest, IndexListDropsOnlyFingersBelowTheWindow)
{
	// Window [3,8) from start 3 and total 5.
	support.options().startEnrollIdValid = 1;
	support.options().startEnrollId = 3;
	support.options().maxTotalRecordCount = 5;
	api.slots = { 1, 3, 9, 5 };
	auto device = connected();
	_COSAPI_FPRecord *list = nullptr;
	size_t count = 0;
	ASSERT_EQ(COS_OK, device->getFPList(&list, &count));
	// Only slot 1 lies below the window. Slot 9 lies past its end yet is kept. The fake's order
	// 3,9,5 comes back unsorted.
	ASSERT_EQ(3u, count);
	EXPECT_EQ(3u, list[0].index);
	EXPECT_EQ(9u, list[1].index);
	EXPECT_EQ(5u, list[2].index);
	FingerDevice::freeFPList(list, count);

	// The previous list was already freed, so reusing the pointers is fine. An empty slot list
	// must give a null list and a zero count.
	api.slots.clear();
	ASSERT_EQ(COS_OK, device->getFPList(&list, &count));
	EXPECT_EQ(nullptr, list);
	EXPECT_EQ(0u, count);
}

TEST_F(FingerDeviceTest, DataListKeepsTheTemplatesOfTheWindowsSlots)
{
	// With records as vectors, the feature type becomes data and each listed record carries a
	// template instead of only an index.
	support.options().recordIsVector = 1;
	support.options().startEnrollIdValid = 1;
	support.options().startEnrollId = 2;
	support.options().maxTotalRecordCount = 4;
	api.slots = { 1, 2, 5, 6, 3 };
	auto device = connected();
	EXPECT_EQ(uint32_t{ COSAPI_FPDATA_DATA }, device->getDevFeature()->fpdata_type);
	_COSAPI_FPRecord *list = nullptr;
	size_t count = 0;
	ASSERT_EQ(COS_OK, device->getFPList(&list, &count));
	/* Slots 2, 5 and 3 lie in [2, 6); each template paired by position. */
	ASSERT_EQ(3u, count);
	// Each expected two-byte template is 't' followed by the slot index, in the order the slots
	// came.
	const unsigned char expected[][2] = { { 't', 2 }, { 't', 5 }, { 't', 3 } };
	for (size_t i = 0; i < count; ++i) {
		EXPECT_EQ(int32_t{ COSAPI_FPDATA_DATA }, list[i].kind) << i;
		ASSERT_EQ(2u, list[i].length) << i;
		EXPECT_EQ(0, memcmp(expected[i], list[i].data, 2)) << i;
	}
	FingerDevice::freeFPList(list, count);

	/* Five templates beside four slots cannot be paired. */
	api.slots = { 2, 3, 4, 5 };
	// One extra template breaks the one-to-one pairing, so the call must fail and leave the list
	// null.
	api.extraDataRecords = 1;
	EXPECT_EQ(COS_IN_DATA_INVALID, device->getFPList(&list, &count));
	EXPECT_EQ(nullptr, list);
}

/* ---- progress ---- */

struct ProgressCase {
	// n and t are written to moduleValueA and moduleValueB. The last assertion expects n as the
	// sample count of the enrolment start.
	uint32_t n;
	uint32_t t;
	bool duplicateCheck;
	// Expected progress of each good-finger callback, in order.
	std::vector<unsigned long> progress; /* dup-check touch first, when on */
};

class EnrollProgressTest : public FingerDeviceTest,
			   public ::testing::WithParamInterface<ProgressCase>
{
};

TEST_P(EnrollProgressTest, AcceptedTouchesRaiseTheProgress)
{
	const ProgressCase &c = GetParam();
	// Capacity 10 with slot 0 taken puts the enrolment in slot 1, which the final record's index
	// must show.
	api.info.moduleValueA = c.n;
	api.info.moduleValueB = c.t;
	api.info.recordCapacity = 10;
	api.slots = { 0 };
	support.options().verifyBeforeEnroll = c.duplicateCheck;
	// The duplicate check sees a waiting state, then a common error, which must let the enrolment
	// go on rather than refuse it.
	api.verifyStates = { COS_DEV_WAITING, COS_DEV_FP_COMMON_ERROR };
	// Each sample is a waiting poll followed by one accepted touch. A final OK ends the enrolment.
	for (uint32_t i = 0; i < c.n; ++i) {
		api.enrollStates.push_back(COS_DEV_WAITING);
		api.enrollStates.push_back(COS_DEV_FP_GOOD_FINGER);
	}
	api.enrollStates.push_back(COS_OK);
	auto device = connected();
	ASSERT_EQ(COS_OK, device->enroll(onEnroll, &rec));
	std::vector<unsigned long> seen;
	for (const EnrollEvent &e : rec.enroll)
		if (e.code == COS_DEV_FP_GOOD_FINGER)
			seen.push_back(e.progress);
	EXPECT_EQ(c.progress, seen);
	// The final event must carry progress 100 and a record, whatever the last touch reported.
	EXPECT_EQ((EnrollEvent{ COS_OK, 100, true, 0 }), rec.enroll.back());
	EXPECT_EQ(1u, rec.enroll.back().index);
	EXPECT_EQ(c.n, api.enrollSampleCounts.back());
}

// With the check on, the check's touch counts as the first touch. For n=10 there are 11 touches,
// each reported as touch×100/11 rounded down, e.g. 3×100/11=27. For n=6 there are 7, e.g.
// 4×100/7=57. In the 12/8 split the values climb about ten a touch to 92, then by one or two.
INSTANTIATE_TEST_SUITE_P(
	Splits, EnrollProgressTest,
	::testing::Values(
		ProgressCase{ 10, 10, true, { 9, 18, 27, 36, 45, 54, 63, 72, 81, 90, 100 } },
		ProgressCase{ 12, 8, true, { 10, 20, 30, 40, 51, 61, 71, 81, 92, 93, 95, 96, 98 } },
		ProgressCase{ 6, 6, true, { 14, 28, 42, 57, 71, 85, 100 } },
		/* without the check the first touch is already sample 2 */
		ProgressCase{ 10, 10, false, { 18, 27, 36, 45, 54, 63, 72, 81, 90, 100 } },
		/* no sample count: the check's touch leaves the progress at 0 */
		ProgressCase{ 0, 6, true, { 0 } }));

TEST_F(FingerDeviceTest, EveryTouchStateIsShownAndPollingGoesOn)
{
	// Six and six give seven touches in all, so the first accepted touch here, sample 2, shows
	// 2×100/7=28.
	api.info.moduleValueA = 6;
	api.info.moduleValueB = 6;
	api.enrollStates = { COS_DEV_WAITING,
			     COS_DEV_FP_NO_FINGER,
			     COS_DEV_FP_NOT_FULL_FINGER,
			     COS_DEV_FP_BAD_IMAGE,
			     COS_DEV_FP_REDUNDANT,
			     COS_DEV_FP_WAIT_FINGEROFF,
			     COS_DEV_FP_NOT_FULL_FINGER_ACCEPT,
			     COS_DEV_FP_SIMILAR,
			     COS_DEV_FP_GOOD_FINGER,
			     COS_OK };
	// The finger-off state must produce no callback, and the partial-finger-accept state must
	// leave the progress at 0. Both can be seen in the expected list.
	auto device = connected();
	ASSERT_EQ(COS_OK, device->enroll(onEnroll, &rec));
	/* A similar touch is accepted like a good one. */
	std::vector<EnrollEvent> expected = {
		{ COS_DEV_WAITING, 0, false, 0 },
		{ COS_DEV_FP_NO_FINGER, 0, false, 0 },
		{ COS_DEV_FP_NOT_FULL_FINGER, 0, false, 0 },
		{ COS_DEV_FP_BAD_IMAGE, 0, false, 0 },
		{ COS_DEV_FP_REDUNDANT, 0, false, 0 },
		{ COS_DEV_FP_NOT_FULL_FINGER_ACCEPT, 0, false, 0 },
		{ COS_DEV_FP_SIMILAR, 28, false, 0 },
		{ COS_DEV_FP_GOOD_FINGER, 42, false, 0 },
		{ COS_OK, 100, true, 0 },
	};
	EXPECT_EQ(expected, rec.enroll);
}

TEST_F(FingerDeviceTest, EnrolmentStartClearsTheModuleFirst)
{
	api.slots = { 0, 1, 3 };
	auto device = connected();
	// Counted before the hook is set, so abortsAtStart shows how many aborts were sent before the
	// enrolment start.
	const int aborts = api.aborts.load();
	int abortsAtStart = -1;
	api.onEnrollStart = [&]() { abortsAtStart = api.aborts.load(); };
	api.enrollStates = { COS_OK };
	ASSERT_EQ(COS_OK, device->enroll(onEnroll, &rec));
	// Exactly one abort precedes the start. Slots 0,1,3 make 2 the lowest free slot.
	EXPECT_EQ(aborts + 1, abortsAtStart);
	EXPECT_EQ((std::vector<uint64_t>{ 2 }), api.enrollTargets);
	EXPECT_EQ((std::vector<uint64_t>{ 6 }), api.enrollSampleCounts);
}

TEST_F(FingerDeviceTest, RepeatedGoodFingerCountsOnceAndFeaturelessImageIsANotice)
{
	// With seven touches in all, the two counted good touches give 28 and then 42.
	api.info.moduleValueA = 6;
	api.info.moduleValueB = 6;
	// The second of two successive good-finger states must not count again. A featureless image
	// must be reported with the progress unchanged.
	api.enrollStates = { COS_DEV_FP_GOOD_FINGER, COS_DEV_FP_GOOD_FINGER,
			     COS_DEV_FP_NO_FINGER_FEATURE, COS_DEV_FP_GOOD_FINGER, COS_OK };
	auto device = connected();
	ASSERT_EQ(COS_OK, device->enroll(onEnroll, &rec));
	std::vector<EnrollEvent> expected = {
		{ COS_DEV_WAITING, 0, false, 0 },
		{ COS_DEV_FP_GOOD_FINGER, 28, false, 0 },
		{ COS_DEV_FP_NO_FINGER_FEATURE, 28, false, 0 },
		{ COS_DEV_FP_GOOD_FINGER, 42, false, 0 },
		{ COS_OK, 100, true, 0 },
	};
	EXPECT_EQ(expected, rec.enroll);
}

/* ---- the duplicate check ---- */

TEST_F(FingerDeviceTest, DuplicateCheckMatchRefusesWithoutStartingTheEnrolment)
{
	/* Slot 10 lies just past the window [0, 10). */
	api.slots = { 0, 1, 10 };
	// Turns on the duplicate check against the fingers already in the window.
	support.options().verifyBeforeEnroll = 1;
	// A bad image, then a waiting poll and an OK, which is a match.
	api.verifyStates = { COS_DEV_WAITING, COS_DEV_FP_BAD_IMAGE, COS_DEV_WAITING, COS_OK };
	auto device = connected();
	EXPECT_EQ(KV_FINGER_ALREADY_ENROLLED, device->enroll(onEnroll, &rec));
	EXPECT_TRUE(api.enrollTargets.empty());
	// Only slots 0 and 1 lie in [0,10), so slot 10 must not be offered as a candidate.
	EXPECT_EQ(2u, api.verifyCandidates);
	std::vector<EnrollEvent> expected = {
		{ COS_DEV_WAITING, 0, false, 0 },
		{ COS_DEV_FP_BAD_IMAGE, 0, false, 0 },
		{ KV_FINGER_ALREADY_ENROLLED, 100, false, 0 },
	};
	EXPECT_EQ(expected, rec.enroll);
	/* The bad image restarted the capture. */
	EXPECT_EQ(2, api.verifyStarts.load());
}

TEST_F(FingerDeviceTest, DuplicateCheckOnEmptyWindowUsesAThrowAwayEnrolmentIntoTheSameSlot)
{
	// The window [5,10) holds none of slots 0 and 1, so there is nothing to verify against.
	// verifyStarts must stay 0.
	api.slots = { 0, 1 };
	support.options().startEnrollIdValid = 1;
	support.options().startEnrollId = 5;
	support.options().maxTotalRecordCount = 5;
	support.options().verifyBeforeEnroll = 1;
	// The first good touch ends the throw-away enrolment. The real one then needs its own touches.
	api.enrollStates = { COS_DEV_WAITING, COS_DEV_FP_GOOD_FINGER, /* throw-away ends */
			     COS_DEV_WAITING, COS_DEV_FP_GOOD_FINGER, COS_OK };
	auto device = connected();
	ASSERT_EQ(COS_OK, device->enroll(onEnroll, &rec));
	EXPECT_EQ((std::vector<uint64_t>{ 5, 5 }), api.enrollTargets);
	EXPECT_EQ(0, api.verifyStarts.load());
	// The throw-away touch reports 1×100/7=14 and the next real touch 2×100/7=28, so the check's
	// touch counts toward the progress.
	EXPECT_EQ((EnrollEvent{ COS_DEV_FP_GOOD_FINGER, 14, false, 0 }), rec.enroll[1]);
	EXPECT_EQ((EnrollEvent{ COS_DEV_FP_GOOD_FINGER, 28, false, 0 }), rec.enroll[3]);
}

TEST_F(FingerDeviceTest, DuplicateCheckOnASilentModuleEndsAfterBoundedReconnections)
{
	api.slots = { 0 };
	support.options().verifyBeforeEnroll = 1;
	// Every verification poll fails communication, so the check never gets an answer.
	api.verifyFallback = COS_COMMUNICATE_FAIL;
	auto device = connected();
	int connectsBefore = api.connects.load();
	// The count is taken after the first connection, so only reconnections are counted. Exactly
	// three must be made before the enrolment gives up with the communication failure and without
	// starting.
	api.connectResults = { COS_OK, COS_OK, COS_OK };
	EXPECT_EQ(COS_COMMUNICATE_FAIL, device->enroll(onEnroll, &rec));
	EXPECT_EQ(3, api.connects.load() - connectsBefore);
	EXPECT_TRUE(api.enrollTargets.empty());
}

/* ---- ends of the poll ---- */

TEST_F(FingerDeviceTest, EnrolmentEndsOnCommunicationFailureWithOneFinalCall)
{
	// The failure must end the poll with a final event that keeps the progress already reached,
	// 28, and no record.
	api.enrollStates = { COS_DEV_WAITING, COS_DEV_FP_GOOD_FINGER, COS_COMMUNICATE_FAIL };
	auto device = connected();
	EXPECT_EQ(COS_COMMUNICATE_FAIL, device->enroll(onEnroll, &rec));
	EXPECT_EQ((EnrollEvent{ COS_COMMUNICATE_FAIL, 28, false, 0 }), rec.enroll.back());
	// The operation flag must be cleared, or a later stop would still treat the device as
	// enrolling.
	EXPECT_FALSE(device->isOPEnroll());
}

TEST_F(FingerDeviceTest, FinalStateInvalidDoesNotLockOutTheNextOperation)
{
	// The second enrol succeeds, which shows that the invalid-state end released the device for
	// the next call.
	api.enrollStates = { COS_DEV_STATE_INVALID, COS_OK };
	auto device = connected();
	EXPECT_EQ(COS_DEV_STATE_INVALID, device->enroll(onEnroll, &rec));
	EXPECT_EQ(COS_OK, device->enroll(onEnroll, &rec));

	api.verifyStates = { COS_DEV_STATE_INVALID, COS_OK };
	_COSAPI_FPRecord *records = nullptr;
	// The same check for verification, with one candidate at index 1.
	ASSERT_EQ(COS_OK, FingerDevice::newFPRecord(uint64_t{ 1 }, &records));
	EXPECT_EQ(COS_DEV_STATE_INVALID, device->verify(records, 1, 3, onVerify, &rec));
	EXPECT_EQ(COS_OK, device->verify(records, 1, 3, onVerify, &rec));
	FingerDevice::freeFPRecord(records);
}

/* ---- stops ---- */

TEST_F(FingerDeviceTest, StopArrivingBeforeThePollIsNotLost)
{
	// Connected before the hook is set, so the stop runs inside the enrolment start and not during
	// connect.
	auto device = connected();
	/* The stop lands while the start holds the device (the framework's
	 * stop thread may be scheduled exactly there). */
	api.onEnrollStart = [&]() { EXPECT_EQ(COS_OK, device->stopEnroll()); };
	// Without the stop the poll would never end, so a lost stop hangs the test rather than failing
	// it.
	api.enrollFallback = COS_DEV_WAITING;
	EXPECT_EQ(COS_DEV_OP_CANCEL, device->enroll(onEnroll, &rec));
	EXPECT_EQ(COS_DEV_OP_CANCEL, rec.enroll.back().code);
}

TEST_F(FingerDeviceTest, StopWhileIdleSendsNothingAndStopWhenClosedFails)
{
	auto device = connected();
	// A stop with no operation running must return OK and send no abort.
	int aborts = api.aborts.load();
	EXPECT_EQ(COS_OK, device->stopEnroll());
	EXPECT_EQ(aborts, api.aborts.load());
	device->disconnect();
	// After disconnect, a stop must report that there is no connection.
	EXPECT_EQ(COS_CONNECT_FAIL, device->stopEnroll());
}

TEST_F(FingerDeviceTest, CONCURRENCY_StopFromAnotherThreadEndsTheEnrolment)
{
	// The poll waits for ever until stopped.
	api.enrollFallback = COS_DEV_WAITING;
	auto device = connected();
	COSRet result = COS_OK;
	std::thread worker([&]() { result = device->enroll(onEnroll, &rec); });
	/* Stop once the poll is observed running. */
	while (api.enrollPolls.load() < 3)
		std::this_thread::yield();
	// Counted after the poll is seen running, so at least one abort must come from the stop
	// itself.
	int abortsBefore = api.aborts.load();
	EXPECT_EQ(COS_OK, device->stopEnroll());
	worker.join();
	EXPECT_EQ(COS_DEV_OP_CANCEL, result);
	EXPECT_GT(api.aborts.load(), abortsBefore);
	EXPECT_EQ(COS_DEV_OP_CANCEL, rec.enroll.back().code);
	EXPECT_FALSE(device->isOPEnroll());
}

TEST_F(FingerDeviceTest, CONCURRENCY_StoppedVerificationSwitchesTheLedOffLater)
{
	auto device = connected();
	// A stopped verification must end with one final cancel event and count 0.
	EXPECT_EQ(COS_DEV_OP_CANCEL, stoppedVerification(*device));
	EXPECT_EQ((VerifyEvent{ COS_DEV_OP_CANCEL, 1, 0 }), rec.verify.back());
	EXPECT_EQ(1u, finalVerifyCalls());
	/* The LED thread holds its own reference until it is done. */
	while (api.ledOff.load() == 0)
		std::this_thread::yield();
	while (device.use_count() > 1)
		std::this_thread::yield();
	EXPECT_EQ(1, api.ledOff.load());
	// Both LED commands carry 0, and exactly one sleep of 500000 µs, half a second, is recorded.
	EXPECT_EQ((std::vector<uint32_t>{ 0, 0 }), api.ledValues);
	const std::vector<uint64_t> sleeps = clock.sleeps();
	EXPECT_EQ(1, std::count(sleeps.begin(), sleeps.end(), uint64_t{ 500000 }));
}

/* Sleeps cost nothing, except the LED-off thread's delay, which lasts
 * until the test ends it: the stop has long finished by then. */
class LedDelayClock : public cosapi::test::FakeClock
{
public:
	// Only a sleep of exactly this length is held back. Every other sleep returns at once.
	static constexpr uint64_t kLedDelayUs = 500000;

	void sleepUs(uint64_t microseconds) override
	{
		// Waits under the mutex until endDelay, then records the sleep through the base class like
		// any other.
		if (microseconds == kLedDelayUs) {
			std::unique_lock<std::mutex> lock(mutex_);
			over_.wait(lock, [&] { return ended_; });
		}
		FakeClock::sleepUs(microseconds);
	}
	// Sets the flag under the same mutex the waiter checks, so the waiter cannot miss the wake-up
	// between its test and its wait.
	void endDelay()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		ended_ = true;
		over_.notify_all();
	}

private:
	std::mutex mutex_;
	std::condition_variable over_;
	bool ended_ = false;
};

/* The module is unplugged while the LED-off command is still on its way;
 * the next open finds it gone and closes the connection, but only once
 * the command is done with it. */
TEST_F(FingerDeviceTest, CONCURRENCY_ReopenAfterAnUnplugWaitsForTheLedCommand)
{
	// Opens through the manager, which builds its device from the single element.
	DeviceManager manager(api, support);
	bool already = false;
	ASSERT_EQ(COS_OK, manager.connect(already));
	std::shared_ptr<FingerDevice> device = manager.currentDevice();
	ASSERT_TRUE(device);

	std::mutex gate;
	std::condition_variable changed;
	bool sending = false, done = false;
	// The LED command reports that it is in flight, then blocks until done is set. The connection
	// stays in use while the reopen runs.
	api.onControlLED = [&]() {
		std::unique_lock<std::mutex> lock(gate);
		sending = true;
		changed.notify_all();
		changed.wait(lock, [&] { return done; });
	};
	LedDelayClock delay;
	ASSERT_EQ(COS_DEV_OP_CANCEL, stoppedVerification(*device));
	// Releases the held delay, then waits until the LED command has begun.
	delay.endDelay();
	{
		std::unique_lock<std::mutex> lock(gate);
		changed.wait(lock, [&] { return sending; });
	}

	/* Gone: the probe fails, and so does every way back. */
	api.infoResults = { COS_COMMUNICATE_FAIL };
	api.connectResults.assign(5, COS_CONNECT_FAIL);
	api.elements.clear();
	/* Holders and waiters of the device's operation lock (named per path). */
	CommUtil_MutexHandle opLock = nullptr;
	// A lock opened by the same name gives access to the same users counter as the device's
	// operation lock.
	ASSERT_EQ(0, CommUtil_Mutex_Init("op_mutex_/dev/kvtest0", &opLock));
	const auto &opUsers = static_cast<CommMutexRecord *>(opLock)->users;
	std::atomic<bool> reopened{ false };
	COSRet reopen = COS_OK;
	// reopened is atomic because the main thread reads it while this thread runs.
	std::thread opening([&]() {
		bool again = false;
		reopen = manager.connect(again);
		reopened = true;
	});
	/* Either the open got through (closing the connection under the LED
	 * command), or it waits for the lock the LED thread holds. */
	while (!reopened && opUsers.load() < 2)
		std::this_thread::yield();
	{
		std::lock_guard<std::mutex> lock(gate);
		done = true;
		changed.notify_all();
	}
	opening.join();
	// The connection must not have been closed while the LED command was using it, and none may be
	// left open.
	EXPECT_EQ(0, api.closedWhileInUse.load());
	EXPECT_EQ(COS_ENUM_FAIL, reopen);
	EXPECT_EQ(0, api.open.load());
	EXPECT_EQ(1, api.ledOff.load());
	/* The LED thread lets the dropped device go when it is done. */
	while (device.use_count() > 1)
		std::this_thread::yield();
	CommUtil_Mutex_Destroy(opLock);
}

/* The framework opens the device from its worker while another thread
 * closes it; the manager's view of the session must stay consistent. */
TEST_F(FingerDeviceTest, CONCURRENCY_ConnectWhileAnotherThreadDisconnects)
{
	// Every one of the 200 connects must succeed while another thread disconnects without pause.
	DeviceManager manager(api, support);
	std::atomic<bool> stop{ false };
	std::thread closer([&]() {
		while (!stop)
			manager.disconnect();
	});
	for (int i = 0; i < 200; ++i) {
		bool already = false;
		ASSERT_EQ(COS_OK, manager.connect(already));
	}
	stop = true;
	closer.join();
	// The closer has stopped, so this last disconnect must leave no connection open.
	manager.disconnect();
	EXPECT_EQ(0, api.open.load());
}

/* Lock levels held plus threads waiting on one process-wide named lock. */
class NamedLockWatch
{
public:
	// Opening the named lock by its name gives a handle to the same process-wide lock, so its
	// counter can be read.
	explicit NamedLockWatch(const char *name)
	{
		EXPECT_EQ(0, CommUtil_Mutex_Init(name, &handle_));
	}
	~NamedLockWatch() { CommUtil_Mutex_Destroy(handle_); }
	// Above 1 means one thread holds the lock and at least one more waits for it.
	int64_t users() const { return static_cast<CommMutexRecord *>(handle_)->users.load(); }

private:
	CommUtil_MutexHandle handle_ = nullptr;
};

/* Set on the thread that asks for a stop. */
thread_local bool t_stopping = false;

// Yields until the condition holds, with no time limit. A condition that never comes true hangs
// the test.
void spinUntil(const std::function<bool()> &condition)
{
	while (!condition())
		std::this_thread::yield();
}

/* An open on another thread finds the module gone and replaces the
 * connection while a stop is sending its abort on it: the connection is
 * closed only once the abort is done with it. */
TEST_F(FingerDeviceTest, CONCURRENCY_StopWhileAnOpenReplacesTheConnection)
{
	// Connected before the hooks are set, so the first open's probe and aborts are not held back.
	auto device = connected();
	NamedLockWatch abortLock("abort_mutex_/dev/kvtest0");
	// Any rise in the disconnect count from here shows the old connection was closed.
	const int closedBefore = api.disconnects.load();
	std::atomic<bool> probing{ false }, aborting{ false };
	/* The liveness probe fails once the stop's abort is on its way. */
	api.infoResults = { COS_COMMUNICATE_FAIL };
	api.onDeviceInfo = [&](uint32_t flags) {
		// Only the liveness probe with this flag is held, so other information reads pass.
		if (flags != COSAPI_DEVINFO_FEATUREWORD)
			return;
		probing = true;
		// The probe holds until the stop's abort has begun, so the open replaces the connection
		// while that abort is in flight.
		spinUntil([&] { return aborting.load(); });
	};
	/* The abort takes its time: until the connection is closed, or the
	 * closer waits for the abort lock. */
	api.onAbort = [&]() {
		// t_stopping is thread-local, so only the stop thread's abort waits here. The abort the
		// enrolment sends before its start passes straight through.
		if (!t_stopping)
			return;
		aborting = true;
		// The abort is released only once the old connection is closed or the closer is waiting
		// for the abort lock.
		spinUntil([&] {
			return api.disconnects.load() != closedBefore || abortLock.users() >= 2;
		});
	};
	api.enrollFallback = COS_DEV_WAITING;
	COSRet opened = COS_UNKOWN, stopped = COS_UNKOWN, enrolled = COS_OK;
	std::thread opening([&]() {
		bool again = false;
		opened = device->connect(again, false);
	});
	spinUntil([&] { return probing.load(); });
	/* An enrolment waits for the open to finish. */
	std::thread enrolling([&]() { enrolled = device->enroll(onEnroll, &rec); });
	// The stop is sent only once an enrolment is registered, so it has something to cancel.
	spinUntil([&] { return device->isOPEnroll(); });
	std::thread stopping([&]() {
		t_stopping = true;
		stopped = device->stopEnroll();
	});
	opening.join();
	stopping.join();
	enrolling.join();
	EXPECT_EQ(0, api.closedWhileInUse.load());
	EXPECT_EQ(COS_OK, opened);
	EXPECT_EQ(COS_OK, stopped);
	EXPECT_EQ(COS_DEV_OP_CANCEL, enrolled);
	// The open must rebuild the connection, the stop must succeed and the enrolment must be
	// cancelled, with exactly one connection open.
	EXPECT_EQ(1, api.open.load());
}

/* A verification loses the module and reconnects while a stop arrives:
 * the stop's abort goes to the new connection, never to the one being
 * closed. */
TEST_F(FingerDeviceTest, CONCURRENCY_StopDuringTheVerificationsReconnection)
{
	auto device = connected();
	NamedLockWatch abortLock("abort_mutex_/dev/kvtest0");
	const int closedBefore = api.disconnects.load();
	std::atomic<bool> lost{ false }, aborting{ false }, firstState{ true };
	api.verifyStates = { COS_COMMUNICATE_FAIL };
	// After the failure the poll keeps waiting, so only the stop can end it.
	api.verifyFallback = COS_DEV_WAITING;
	/* The failing answer comes once the stop waits for the abort lock or
	 * has its abort on the way. */
	api.onVerifyState = [&]() {
		// exchange lets only the first state request wait. Later polls pass straight through.
		if (!firstState.exchange(false))
			return;
		lost = true;
		spinUntil([&] { return abortLock.users() >= 2 || aborting.load(); });
	};
	api.onAbort = [&]() {
		if (!t_stopping)
			return;
		aborting = true;
		// The stop's abort is released only after the old connection is closed, so it must wait
		// for the reconnection or go to the new connection.
		spinUntil([&] { return api.disconnects.load() != closedBefore; });
	};
	_COSAPI_FPRecord *records = nullptr;
	ASSERT_EQ(COS_OK, FingerDevice::newFPRecord(uint64_t{ 3 }, &records));
	COSRet verified = COS_OK, stopped = COS_UNKOWN;
	std::thread verifying([&]() { verified = device->verify(records, 1, 3, onVerify, &rec); });
	spinUntil([&] { return lost.load(); });
	std::thread stopping([&]() {
		t_stopping = true;
		stopped = device->stopEnroll();
	});
	verifying.join();
	stopping.join();
	FingerDevice::freeFPRecord(records);
	EXPECT_EQ(0, api.closedWhileInUse.load());
	// The verification must end as cancelled and the stop must succeed, with one connection open.
	EXPECT_EQ(COS_DEV_OP_CANCEL, verified);
	EXPECT_EQ(COS_OK, stopped);
	EXPECT_EQ(1, api.open.load());
	/* The LED thread holds its own reference until it is done. */
	spinUntil([&] { return api.ledOff.load() > 0 && device.use_count() == 1; });
}

/* Two opens at once, each using the device it was given as an open does:
 * one builds the session, the other waits and reuses it. */
TEST_F(FingerDeviceTest, CONCURRENCY_TwoOpensAtOnceShareOneSession)
{
	DeviceManager manager(api, support);
	// Holders and waiters of the device's operation lock and of the manager's connect lock.
	NamedLockWatch opLock("op_mutex_/dev/kvtest0");
	NamedLockWatch connectLock("device_manager_connect");
	std::atomic<bool> secondStarted{ false }, firstGiven{ false }, secondGiven{ false };
	std::atomic<int> connecting{ 0 };
	// The first connect waits until the second open is waiting on either lock. Any later connect
	// waits until the first open has its device. The expected single connect shows the second open
	// must reuse the session.
	api.onConnect = [&]() {
		if (++connecting == 1)
			/* Until the second open waits, for either lock. */
			spinUntil([&] {
				return secondStarted && (opLock.users() >= 2 || connectLock.users() >= 2);
			});
		else
			spinUntil([&] { return firstGiven.load(); });
	};
	FingerDevice *first = nullptr, *second = nullptr;
	// Each flag starts at the opposite of its expected value, so each getDevice must write it.
	bool firstAlready = true, secondAlready = false;
	COSRet firstRet = COS_UNKOWN, secondRet = COS_UNKOWN, firstUse = COS_UNKOWN,
	       secondUse = COS_UNKOWN;
	std::thread one([&]() {
		firstRet = manager.getDevice(&first, firstAlready);
		firstGiven = true;
		// Neither thread uses its device before both have one, so the first use cannot run ahead
		// of the second open.
		spinUntil([&] { return secondGiven.load(); });
		if (firstRet == COS_OK)
			firstUse = first->calibrate();
	});
	spinUntil([&] { return connecting.load() == 1; });
	std::thread two([&]() {
		secondStarted = true;
		secondRet = manager.getDevice(&second, secondAlready);
		secondGiven = true;
		spinUntil([&] { return firstGiven.load(); });
		if (secondRet == COS_OK)
			secondUse = second->calibrate();
	});
	one.join();
	two.join();
	EXPECT_EQ(COS_OK, firstRet);
	EXPECT_EQ(COS_OK, secondRet);
	// Both opens must get the same device. Only the first builds it, with one connect and never
	// two connections open at once.
	EXPECT_EQ(first, second);
	EXPECT_FALSE(firstAlready);
	EXPECT_TRUE(secondAlready);
	EXPECT_EQ(COS_OK, firstUse);
	EXPECT_EQ(COS_OK, secondUse);
	EXPECT_EQ(1, api.connects.load());
	EXPECT_EQ(1, api.maxOpen.load());
	manager.disconnect();
	EXPECT_EQ(0, api.open.load());
}

/* ---- verification ---- */

TEST_F(FingerDeviceTest, BadImagesUpToTheLimitThenCommonError)
{
	// A bad image, a waiting poll, then a bad image repeated, which must give one callback. After
	// that, a missing finger and a partial finger.
	api.verifyStates = { COS_DEV_FP_BAD_IMAGE, COS_DEV_WAITING, COS_DEV_FP_BAD_IMAGE,
			     COS_DEV_FP_BAD_IMAGE, /* repeated: counted once */
			     COS_DEV_WAITING,      COS_DEV_FP_NO_FINGER,
			     COS_DEV_WAITING,      COS_DEV_FP_NOT_FULL_FINGER };
	auto device = connected();
	_COSAPI_FPRecord *records = nullptr;
	ASSERT_EQ(COS_OK, FingerDevice::newFPRecord(uint64_t{ 1 }, &records));
	// The third argument is 3, and the module's failures end the verification with a common error.
	EXPECT_EQ(COS_DEV_FP_COMMON_ERROR, device->verify(records, 1, 3, onVerify, &rec));
	std::vector<VerifyEvent> expected = {
		{ COS_DEV_WAITING, 0, 0 },	       { COS_DEV_FP_BAD_IMAGE, 0, 0 },
		{ COS_DEV_FP_BAD_IMAGE, 0, 0 },	       { COS_DEV_FP_NO_FINGER, 0, 0 },
		{ COS_DEV_FP_NOT_FULL_FINGER, 0, 0 }, { COS_DEV_FP_COMMON_ERROR, 1, 0 },
	};
	EXPECT_EQ(expected, rec.verify);
	EXPECT_EQ(1u, finalVerifyCalls());
	FingerDevice::freeFPRecord(records);
	/* Only a stop switches the LED off afterwards. */
	while (device.use_count() > 1)
		std::this_thread::yield();
	// Without a stop no LED-off command is sent, even after the device's other references are
	// gone.
	EXPECT_EQ(0, api.ledOff.load());
}

TEST_F(FingerDeviceTest, MatchReportsTheResultsAndSendsNoAbortAfterwards)
{
	// The finger-off state must produce no callback.
	api.verifyStates = { COS_DEV_WAITING, COS_DEV_FP_WAIT_FINGEROFF, COS_OK };
	api.matchIndex = 4;
	api.matchCount = 2;
	auto device = connected();
	_COSAPI_FPRecord *records = nullptr;
	// Two candidates, indexes 4 and 5. The fake reports index 4 matched with count 2, which the
	// final event must pass on.
	ASSERT_EQ(COS_OK, FingerDevice::newFPList(2, &records));
	ASSERT_EQ(COS_OK, COSAPI_InitFPRecord_Index(&records[0], 4));
	ASSERT_EQ(COS_OK, COSAPI_InitFPRecord_Index(&records[1], 5));
	int abortsBefore = api.aborts.load();
	EXPECT_EQ(COS_OK, device->verify(records, 2, 3, onVerify, &rec));
	EXPECT_EQ((VerifyEvent{ COS_OK, 1, 2 }), rec.verify.back());
	EXPECT_EQ(1u, finalVerifyCalls());
	/* Only the abort that clears the module before the start. */
	EXPECT_EQ(abortsBefore + 1, api.aborts.load());
	FingerDevice::freeFPList(records, 2);
}

TEST_F(FingerDeviceTest, CommunicationStatesReconnectAndPollOn)
{
	// Each of these codes, arriving mid-poll, must cause one reconnection and then polling on.
	for (COSRet lost : { COS_UNKOWN, COS_COMMUNICATE_FAIL, COS_RECEIVE_DATA_INVALID,
			     COS_DEV_TIMEOUT, COS_DEV_BUSY }) {
		SCOPED_TRACE(::testing::Message() << std::hex << lost);
		api.verifyStates = { COS_DEV_WAITING, lost, COS_DEV_WAITING, COS_OK };
		// A new device each round, so connects is re-read and the recorder cleared for each code.
		auto device = connected();
		_COSAPI_FPRecord *records = nullptr;
		ASSERT_EQ(COS_OK, FingerDevice::newFPRecord(uint64_t{ 0 }, &records));
		const int connects = api.connects.load();
		rec.verify.clear();
		EXPECT_EQ(COS_OK, device->verify(records, 1, 3, onVerify, &rec));
		EXPECT_EQ(1, api.connects.load() - connects);
		/* Polling goes on: no second start of the whole verification. */
		EXPECT_EQ((std::vector<VerifyEvent>{ { COS_DEV_WAITING, 0, 0 }, { COS_OK, 1, 1 } }),
			  rec.verify);
		FingerDevice::freeFPRecord(records);
	}
}

struct StartFailureCase {
	COSRet start;
	int reconnections;
};

TEST_F(FingerDeviceTest, FailedStartsReconnectAndRestartOnlyForTheirCodes)
{
	// The six transient codes give three reconnections, each followed by a new start, so four
	// starts. The last two give no reconnection and one start. Each case ends with one final event
	// carrying the start's code.
	const StartFailureCase cases[] = {
		{ COS_COMMUNICATE_FAIL, 3 }, { COS_DEV_TIMEOUT, 3 },	     { COS_UNKOWN, 3 },
		{ COS_RECEIVE_DATA_INVALID, 3 }, { COS_CRYPTO_FAIL, 3 }, { COS_DEV_BUSY, 3 },
		{ COS_NOT_SUPPORTED, 0 },	     { COS_DEV_FP_COMMON_ERROR, 0 },
	};
	for (const StartFailureCase &c : cases) {
		SCOPED_TRACE(::testing::Message() << std::hex << c.start);
		rec.verify.clear();
		api.verifyStartResult = c.start;
		auto device = connected();
		_COSAPI_FPRecord *records = nullptr;
		ASSERT_EQ(COS_OK, FingerDevice::newFPRecord(uint64_t{ 0 }, &records));
		const int connects = api.connects.load();
		const int starts = api.verifyStarts.load();
		EXPECT_EQ(c.start, device->verify(records, 1, 3, onVerify, &rec));
		EXPECT_EQ(c.reconnections, api.connects.load() - connects);
		EXPECT_EQ(c.reconnections + 1, api.verifyStarts.load() - starts);
		EXPECT_EQ((std::vector<VerifyEvent>{ { c.start, 1, 0 } }), rec.verify);
		FingerDevice::freeFPRecord(records);
	}
}

TEST_F(FingerDeviceTest, LostCommunicationReconnectsAndKeepsTheBadImageCount)
{
	// A bad image, the same bad image again (counted once), a lost connection, then three more bad
	// images with waiting polls between.
	api.verifyStates = { COS_DEV_FP_BAD_IMAGE, COS_DEV_FP_BAD_IMAGE, COS_COMMUNICATE_FAIL,
			     COS_DEV_FP_BAD_IMAGE, COS_DEV_WAITING, COS_DEV_FP_BAD_IMAGE,
			     COS_DEV_WAITING,	   COS_DEV_FP_BAD_IMAGE };
	auto device = connected();
	int connectsBefore = api.connects.load();
	int abortsBefore = api.aborts.load();
	_COSAPI_FPRecord *records = nullptr;
	ASSERT_EQ(COS_OK, FingerDevice::newFPRecord(uint64_t{ 1 }, &records));
	EXPECT_EQ(COS_DEV_FP_COMMON_ERROR, device->verify(records, 1, 3, onVerify, &rec));
	EXPECT_EQ(1, api.connects.load() - connectsBefore);
	/* Before the start, before the restart on the new connection, at the end. */
	EXPECT_EQ(3, api.aborts.load() - abortsBefore);
	/* 1 before the loss, 2 and 3 after it, the fourth is final. */
	EXPECT_EQ((VerifyEvent{ COS_DEV_FP_BAD_IMAGE, 0, 0 }), rec.verify[rec.verify.size() - 2]);
	EXPECT_EQ((VerifyEvent{ COS_DEV_FP_COMMON_ERROR, 1, 0 }), rec.verify.back());
	EXPECT_EQ(1u, finalVerifyCalls());
	FingerDevice::freeFPRecord(records);
}

TEST_F(FingerDeviceTest, EveryReconnectionFailingEndsWithCommunicateFail)
{
	api.verifyStates = { COS_DEV_WAITING, COS_DEV_TIMEOUT };
	auto device = connected();
	int connectsBefore = api.connects.load();
	// Fifteen failures, enough for every attempt the reconnections make.
	api.connectResults = { COS_CONNECT_FAIL, COS_CONNECT_FAIL, COS_CONNECT_FAIL,
			       COS_CONNECT_FAIL, COS_CONNECT_FAIL, COS_CONNECT_FAIL,
			       COS_CONNECT_FAIL, COS_CONNECT_FAIL, COS_CONNECT_FAIL,
			       COS_CONNECT_FAIL, COS_CONNECT_FAIL, COS_CONNECT_FAIL,
			       COS_CONNECT_FAIL, COS_CONNECT_FAIL, COS_CONNECT_FAIL };
	_COSAPI_FPRecord *records = nullptr;
	ASSERT_EQ(COS_OK, FingerDevice::newFPRecord(uint64_t{ 1 }, &records));
	EXPECT_EQ(COS_COMMUNICATE_FAIL, device->verify(records, 1, 3, onVerify, &rec));
	/* Three reconnections, each making its own bounded connect attempts. */
	EXPECT_EQ(15, api.connects.load() - connectsBefore);
	EXPECT_EQ((VerifyEvent{ COS_COMMUNICATE_FAIL, 1, 0 }), rec.verify.back());
	EXPECT_EQ(1u, finalVerifyCalls());
	FingerDevice::freeFPRecord(records);
}

TEST_F(FingerDeviceTest, NoCandidateIsRefusedWithOneFinalCall)
{
	auto device = connected();
	// A null candidate list with count 0 must be refused, still with one final event.
	EXPECT_EQ(COS_ARGUMENTBAD, device->verify(nullptr, 0, 3, onVerify, &rec));
	EXPECT_EQ((std::vector<VerifyEvent>{ { COS_ARGUMENTBAD, 1, 0 } }), rec.verify);
}

/* ---- connection ---- */

struct ConnectCase {
	// Results fed to the support object's firmware step before connecting.
	std::vector<COSRet> firmware;
	// Results of successive connect attempts.
	std::vector<COSRet> connects;
	COSRet result;
	// Connect attempts expected in all.
	int attempts;
};

class ConnectRetryTest : public FingerDeviceTest, public ::testing::WithParamInterface<ConnectCase>
{
};

TEST_P(ConnectRetryTest, RetriesOnlyTransientFailuresAndBoundsThem)
{
	const ConnectCase &c = GetParam();
	support.firmwareResults.assign(c.firmware.begin(), c.firmware.end());
	api.connectResults.assign(c.connects.begin(), c.connects.end());
	FingerDevice device(api.elements[0], api, support);
	// Starts true, so connect must set it to false.
	bool already = true;
	EXPECT_EQ(c.result, device.connect(already, true));
	EXPECT_FALSE(already);
	EXPECT_EQ(c.attempts, api.connects.load());
	// The device must count as connected exactly when connect returned OK.
	EXPECT_EQ(c.result == COS_OK, device.isConnected());
}

// Ten failures, more than any case needs, so attempts stop at the device's own bound.
const std::vector<COSRet> kAlways(10, COS_CONNECT_FAIL);
const std::vector<COSRet> kAlwaysBadData(10, COS_RECEIVE_DATA_INVALID);

// A firmware timeout, then failing connects, gives 4 attempts. Bad data every time gives 5. A
// missing firmware file means no attempt at all. A timeout then OK gives 2. COS_NOT_SUPPORTED is
// not retried, so 1.
INSTANTIATE_TEST_SUITE_P(
	Retries, ConnectRetryTest,
	::testing::Values(ConnectCase{ { COS_DEV_TIMEOUT }, kAlways, COS_CONNECT_FAIL, 4 },
			  ConnectCase{ {}, kAlwaysBadData, COS_RECEIVE_DATA_INVALID, 5 },
			  ConnectCase{ { COS_FILE_NOT_FOUND }, {}, COS_FILE_NOT_FOUND, 0 },
			  ConnectCase{ {}, { COS_DEV_TIMEOUT, COS_OK }, COS_OK, 2 },
			  ConnectCase{ {}, { COS_NOT_SUPPORTED }, COS_NOT_SUPPORTED, 1 }));

TEST_F(FingerDeviceTest, FailedInformationReadClosesTheConnectionBeforeRetrying)
{
	// The first information read times out.
	api.infoResults = { COS_DEV_TIMEOUT };
	FingerDevice device(api.elements[0], api, support);
	bool already = false;
	EXPECT_EQ(COS_OK, device.connect(already, true));
	// Two connects but one connection open, so the failed one was closed before the retry.
	EXPECT_EQ(2, api.connects.load());
	EXPECT_EQ(1, api.open.load());
}

TEST_F(FingerDeviceTest, ChipIdBecomesTheSerialAndSerialModulesFallBack)
{
	FingerDevice withChip(api.elements[0], api, support);
	bool already = false;
	ASSERT_EQ(COS_OK, withChip.connect(already, true));
	// The 32 serial bytes must equal the chip id.
	EXPECT_EQ(0, memcmp(api.info.chipId, withChip.getDevInfo()->pbSerialNumber, 32));

	// Without chip id support, the 32 bytes must come from the module's own serial number.
	api.chipIdSupported = false;
	FingerDevice serialOnly(api.elements[0], api, support);
	ASSERT_EQ(COS_OK, serialOnly.connect(already, true));
	EXPECT_EQ(0, memcmp(api.info.pbSerialNumber, serialOnly.getDevInfo()->pbSerialNumber, 32));
}

TEST_F(FingerDeviceTest, ProductIdOutsideTheListIsRefusedAndClosed)
{
	// A list without the device's product id must refuse it after one connect and leave no
	// connection open.
	support.config.supportPids = { 0x1111, 0x2222 };
	FingerDevice device(api.elements[0], api, support);
	bool already = false;
	EXPECT_EQ(COS_NOT_SUPPORTED, device.connect(already, true));
	EXPECT_EQ(1, api.connects.load());
	EXPECT_EQ(0, api.open.load());
	support.config.supportPids = { 0x1111 };
	EXPECT_EQ(COS_NOT_SUPPORTED, device.connect(already, true));
	support.config.supportPids = { 0x1234 };
	// Only a list holding 0x1234 is accepted. The same device connects again once it is listed.
	EXPECT_EQ(COS_OK, device.connect(already, true));
}

TEST_F(FingerDeviceTest, ConnectionSettingsAndTheDeviceInformationAskedFor)
{
	support.config.uartBaudrate = 57600;
	support.options().supportUsbSelectiveSuspend = 1;
	auto device = connected();
	// The connection context must carry the configured baud rate and a timeout of 128. The other
	// serial fields are pinned to the values shown.
	EXPECT_EQ(0, api.lastContext.mode);
	EXPECT_EQ(57600u, api.lastContext.serial.baudRate);
	EXPECT_EQ(0, api.lastContext.serial.flowControl);
	EXPECT_EQ(3, api.lastContext.serial.dataBits);
	EXPECT_EQ(0, api.lastContext.serial.parity);
	EXPECT_EQ(0, api.lastContext.serial.stopBits);
	EXPECT_EQ(1, api.lastContext.hasTimeout);
	EXPECT_EQ(128u, api.lastContext.timeout);
	/* Capacity, first index, the two enrolment counts, product id, chip id. */
	EXPECT_EQ((std::vector<uint32_t>{ 0x361800 }), api.infoFlags);
	// Selective suspend asks for 800 ms idle once when the option is on.
	EXPECT_EQ((std::vector<uint64_t>{ 800 }), api.suspendIdleMs);
	/* The liveness probe of an open connection. */
	bool already = false;
	// A connect on an open connection adds only the probe flag 0x10 to the information requests.
	ASSERT_EQ(COS_OK, device->connect(already, false));
	EXPECT_EQ((std::vector<uint32_t>{ 0x361800, 0x10 }), api.infoFlags);

	// With the option off, a new connection adds no suspend request.
	support.options().supportUsbSelectiveSuspend = 0;
	connected();
	EXPECT_EQ((std::vector<uint64_t>{ 800 }), api.suspendIdleMs);
}

TEST_F(FingerDeviceTest, EnumerationKeepsConfiguredTypesInItsOwnOrder)
{
	// Adds type 8 to the configured types.
	support.config.cosTypes.push_back(CosTypeOptions{});
	support.config.cosTypes.back().cosType = 8;
	api.elements = { makeElement(9, "/dev/a"), makeElement(8, "/dev/a"),
			 makeElement(7, "/dev/b"), makeElement(9, "/dev/c") };
	std::vector<_COSAPI_ENUM_ELEMENT> out;
	ASSERT_EQ(COS_OK, FingerDevice::enumDevice(api, support, out));
	// Type 9 is dropped. The output keeps the enumeration's order, type 8 before type 7, even for
	// the same path.
	ASSERT_EQ(2u, out.size());
	EXPECT_EQ(8, out[0].costype);
	EXPECT_STREQ("/dev/a", out[0].path);
	EXPECT_EQ(7, out[1].costype);
	EXPECT_STREQ("/dev/b", out[1].path);
}

TEST_F(FingerDeviceTest, SerialEnumerationFollowsTheConfiguredPaths)
{
	// For a serial link the configured paths decide the order, here ttyS2 before ttyS1.
	support.config.hardwareType = DriverSettings::Uart;
	support.config.uartPaths = { "/dev/ttyS2", "/dev/ttyS1", "/dev/ttyS3" };
	api.elements = { makeElement(7, "/dev/ttyS1"), makeElement(9, "/dev/ttyS2"),
			 makeElement(7, "/dev/ttyS2"), makeElement(7, "/dev/ttyS2"),
			 makeElement(7, "/dev/ttyS30") };
	std::vector<_COSAPI_ENUM_ELEMENT> out;
	ASSERT_EQ(COS_OK, FingerDevice::enumDevice(api, support, out));
	/* One element per path present, in the configuration's order. */
	ASSERT_EQ(2u, out.size());
	EXPECT_STREQ("/dev/ttyS2", out[0].path);
	EXPECT_EQ(7, out[0].costype);
	EXPECT_STREQ("/dev/ttyS1", out[1].path);
}

TEST_F(FingerDeviceTest, ManagerBuildsItsDeviceFromTheFirstElement)
{
	// Two elements with different paths. The manager must open only the first.
	api.elements = { makeElement(7, "/dev/kvtest1"), makeElement(7, "/dev/kvtest0") };
	DeviceManager manager(api, support);
	bool already = true;
	ASSERT_EQ(COS_OK, manager.connect(already));
	EXPECT_FALSE(already);
	EXPECT_STREQ("/dev/kvtest1", manager.currentDevice()->getElement().path);
	EXPECT_EQ((std::vector<std::string>{ "/dev/kvtest1" }), api.connectedPaths);
	manager.disconnect();
	// With nothing enumerated, the next connect must fail with COS_ENUM_FAIL.
	api.elements.clear();
	EXPECT_EQ(COS_ENUM_FAIL, manager.connect(already));
}

TEST_F(FingerDeviceTest, LiveConnectionIsReusedAndADeadOneRebuilt)
{
	auto device = connected();
	bool already = false;
	// A working probe reuses the connection: already is true and no new connect is made.
	EXPECT_EQ(COS_OK, device->connect(already, false));
	EXPECT_TRUE(already);
	EXPECT_EQ(1, api.connects.load());
	// A failed probe rebuilds it: already is false, there are two connects, and one connection
	// stays open.
	api.infoResults = { COS_COMMUNICATE_FAIL };
	EXPECT_EQ(COS_OK, device->connect(already, false));
	EXPECT_FALSE(already);
	EXPECT_EQ(2, api.connects.load());
	EXPECT_EQ(1, api.open.load());
}

} /* namespace */
