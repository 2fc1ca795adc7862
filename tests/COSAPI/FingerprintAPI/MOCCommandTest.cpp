/* The match-on-chip classes over the module simulator, through the real
 * adapters and dispatcher: the time-out each command reached the transport
 * with, the requests' bytes, the replies' reading and the refusals. */
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "COSAPI/COSAPI.h"
#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/WBFModuleFixture.h"
#include "COSAPI/FingerprintAPI/FPAPI_HIDMOCFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_HalboModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOCFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCFPModule.h"
#include "MOCDriving.h"
#include "sim/fpmodule/FpFingerModel.h"
#include "sim/hidkey/HidFpModuleBridge.h"
#include "sim/hidkey/HidKeySim.h"

namespace {

using namespace devapitest;
using namespace moctest;
using cosapi::sim::FpFingerModel;
using cosapi::sim::FpSimEndpoint;
using cosapi::sim::FpTransfer;
using cosapi::sim::HidFpModuleBridge;
using cosapi::sim::HidKeySim;

/* What the transport was given for one call. */
struct Seen {
	// Whether a time-out reached the transport, and its length in milliseconds.
	bool hasTimeout;
	uint64_t timeoutMs;
	// Equality and printing let EXPECT_EQ compare Seen values and show both sides when a check
	// fails.
	bool operator==(const Seen &o) const
	{
		return hasTimeout == o.hasTimeout && timeoutMs == o.timeoutMs;
	}
};

std::ostream &operator<<(std::ostream &os, const Seen &s)
{
	return os << "{" << s.hasTimeout << ", " << s.timeoutMs << "}";
}

// Value-initialised, so every field except the time-out flag and its length is zero.
_cosDeviceContext callerWith(uint64_t timeoutMs)
{
	_cosDeviceContext ctx{};
	ctx.hasTimeout = 1;
	ctx.timeout = timeoutMs;
	return ctx;
}

using Operation = std::function<void(FPAPI &api, void *handle, void *context)>;

// command is the opcode whose last request seenFor reports; the HID rig ignores it and reports the
// first read after its mark instead.
struct TimingCase {
	const char *what;
	uint8_t command;
	Operation run;
	Seen withoutCaller; /* the caller passes no context */
	Seen withCaller;    /* the caller's context carries 250 ms */
};

// The operations discard their return codes; only what the transport was given is checked.
void enrolSlot2(FPAPI &api, void *h, void *c)
{
	const _COSAPI_EnrollFPMessage m = enrolMessage(2, 1);
	api.enrollFP(h, c, &m);
}
void verifySlot2(FPAPI &api, void *h, void *c)
{
	const _COSAPI_VerifyFPMessage m = verifyMessage(2);
	api.verifyFP(h, c, &m);
}
void enrolState(FPAPI &api, void *h, void *c)
{
	api.getEnrollFPState(h, c, nullptr, nullptr);
}
// Passes a count pointer because a null count is refused before sending, as the refusal test
// shows.
void verifyState(FPAPI &api, void *h, void *c)
{
	size_t count = 0;
	api.getVerifyFPState(h, c, nullptr, nullptr, &count);
}
void abortOp(FPAPI &api, void *h, void *c)
{
	api.abortFP(h, c);
}
void calibrate(FPAPI &api, void *h, void *c)
{
	api.calibrateFP(h, c);
}
void list(FPAPI &api, void *h, void *c)
{
	size_t count = 0;
	api.getFPList(h, c, nullptr, &count);
}
void listBios(FPAPI &api, void *h, void *c)
{
	size_t count = 0;
	api.getFPListBios(h, c, nullptr, &count);
}
void deleteSlot2(FPAPI &api, void *h, void *c)
{
	std::vector<_COSAPI_FPRecord> r = indexRecords({ 2 });
	api.deleteFP(h, c, r.data(), r.size());
}
// A null record array with length 0 asks for deletion of every slot, which the tables record as
// command 0x0D.
void deleteAll(FPAPI &api, void *h, void *c)
{
	api.deleteFP(h, c, nullptr, 0);
}
void compare(FPAPI &api, void *h, void *c)
{
	std::vector<_COSAPI_FPRecord> r = indexRecords({ 2, 3 });
	api.isFPRecordsEqual(h, c, &r[0], &r[1]);
}
void image0(FPAPI &api, void *h, void *c)
{
	size_t length = 0;
	api.getSensorImage(h, c, 0, nullptr, &length);
}
// Image mode 3 is the chunked read. Only the serial class sends it; the vendor-class USB and HID
// classes answer COS_NOT_SUPPORTED.
void image3(FPAPI &api, void *h, void *c)
{
	size_t length = 0;
	api.getSensorImage(h, c, 3, nullptr, &length);
}
void sysPara(FPAPI &api, void *h, void *c)
{
	_AutoModuleSysParam p;
	// The reference dynamic_cast throws std::bad_cast if the class is not an FPAPI_MOCModule. Only
	// the USB and serial tables use this operation.
	dynamic_cast<FPAPI_MOCModule &>(api).readSysPara(h, c, &p);
}

/* One family's class over its adapter and the simulated module. */
class Rig
{
public:
	virtual ~Rig() = default;
	virtual FPAPI &api() = 0;
	virtual void *handle() = 0;
	/* What the transport got for the last request of this command. */
	virtual Seen seenFor(uint8_t command) = 0;
};

class WBFRig : public Rig
{
public:
	WBFRig() { adapter.setFeature(&feature); feature.supportVerifyList = true; }
	FPAPI &api() override { return fp; }
	void *handle() override { return device.handle(); }
	// The last request with the opcode wins; with none, the result is {false, 0}.
	Seen seenFor(uint8_t command) override
	{
		Seen s{ false, 0 };
		for (const FpRequest &r : sim.requests())
			if (r.command == command)
				s = Seen{ r.hasTimeout, r.timeoutMs };
		return s;
	}

	// Members are built in declaration order, so the simulator exists before the finger model and
	// device that take it, and the adapter exists before fp takes its address. The constructor
	// body then gives the adapter the feature object.
	cosapi::test::FakeClock clock;
	FpModuleSim sim{ FpModuleSim::Link::Usb };
	FpFingerModel fingers{ sim, nullptr };
	FpSimDevice device{ sim };
	COSFeature_FPModule feature;
	BaseAPIEx_WBFKey adapter;
	FPAPI_WBFMOCFPModule fp{ &adapter };
};

class SerialRig : public Rig
{
public:
	SerialRig() { adapter.setFeature(&feature); feature.supportVerifyList = true; }
	FPAPI &api() override { return fp; }
	void *handle() override { return device.handle(); }
	Seen seenFor(uint8_t command) override
	{
		Seen s{ false, 0 };
		for (const FpRequest &r : sim.requests())
			if (r.command == command)
				s = Seen{ r.hasTimeout, r.timeoutMs };
		return s;
	}

	cosapi::test::FakeClock clock;
	FpModuleSim sim{ FpModuleSim::Link::Serial };
	FpFingerModel fingers{ sim, nullptr };
	FpSimDevice device{ sim };
	COSFeature_FPModule feature;
	BaseAPIEx_SerialFPModule adapter;
	FPAPI_SerialMOCFPModule fp{ &adapter };
};

/* The HID rig records the reads' contexts: the framing record's time-out
 * lands there when the caller gives none. */
class RecordingEndpoint : public FpSimEndpoint
{
public:
	explicit RecordingEndpoint(FpSimEndpoint &inner) : inner_(inner) {}
	DeviceIoRet sendCmd(const _deviceContext *ctx, const uint8_t *in, size_t inLength,
			    uint8_t *out, size_t *outLength) override
	{
		// Only mode-2 transfers are recorded. The silent-module test below shows mode 2 as the
		// read that times out.
		if (ctx && ctx->mode == 2) {
			// The mutex guards reads_ between sendCmd and reads(), and reads() hands back a copy
			// taken under the lock.
			std::lock_guard<std::mutex> lock(mutex_);
			reads_.push_back(Seen{ ctx->hasTimeout != 0, ctx->timeout });
		}
		return inner_.sendCmd(ctx, in, inLength, out, outLength);
	}
	std::vector<Seen> reads() const
	{
		std::lock_guard<std::mutex> lock(mutex_);
		return reads_;
	}

private:
	FpSimEndpoint &inner_;
	mutable std::mutex mutex_;
	std::vector<Seen> reads_;
};

// The recorder wraps the HID key simulator and the device sits on the recorder, so every exchange
// of the class passes through it. The bridge joins the key simulator to the module simulator.
class HIDRig : public Rig
{
public:
	HIDRig() { adapter.setModuleFeature(&feature); feature.supportVerifyList = true; }
	FPAPI &api() override { return fp; }
	void *handle() override { return device.handle(); }
	/* Every run sends one command; its first read carries the time-out. */
	Seen seenFor(uint8_t) override
	{
		// The first read recorded after the mark. For example, mark 0 and three reads give
		// reads[0]; with no new read the result is {false, 0}.
		const auto reads = recorder.reads();
		return reads.size() > mark ? reads[mark] : Seen{ false, 0 };
	}
	void markReads() { mark = recorder.reads().size(); }

	cosapi::test::FakeClock clock;
	HidKeySim hid;
	FpModuleSim sim{ FpModuleSim::Link::Serial };
	FpFingerModel fingers{ sim, nullptr };
	HidFpModuleBridge bridge{ hid, sim };
	RecordingEndpoint recorder{ hid };
	FpSimDevice device{ recorder };
	COSFeature_FPModule feature;
	BaseAPIEx_HIDKey adapter;
	FPAPI_HIDMOCFPModule fp{ &adapter };
	size_t mark = 0;
};

// Each case runs twice, without and then with a caller context, and each run gets a fresh rig, so
// simulator state does not carry from one run to the next.
void runTable(const std::function<std::unique_ptr<Rig>()> &make,
	      const std::vector<TimingCase> &cases)
{
	for (const TimingCase &c : cases) {
		SCOPED_TRACE(c.what);
		for (bool withCaller : { false, true }) {
			std::unique_ptr<Rig> rig = make();
			ASSERT_NE(rig->handle(), nullptr);
			// On the HID rig, reads recorded before the operation are skipped by moving the mark
			// past them.
			if (auto *hid = dynamic_cast<HIDRig *>(rig.get()))
				hid->markReads();
			// The caller context is built even when it is not passed, so the unchanged-time-out
			// check holds in both runs.
			_cosDeviceContext caller = callerWith(250);
			c.run(rig->api(), rig->handle(), withCaller ? &caller : nullptr);
			EXPECT_EQ(rig->seenFor(c.command), withCaller ? c.withCaller : c.withoutCaller)
				<< (withCaller ? "caller's 250 ms" : "no caller context");
			/* The caller's own context is never changed. */
			EXPECT_EQ(caller.timeout, 250u);
		}
	}
}

TEST(MOCTimeouts, VendorClassUsb)
{
	// own means the caller's 250 ms reaches the transport unchanged.
	const Seen own{ true, 250 };
	runTable([] { return std::make_unique<WBFRig>(); },
		 {
			 { "enrol start", 0x31, enrolSlot2, { true, 5000 }, own },
			 { "verify start", 0x32, verifySlot2, { true, 5000 }, own },
			 { "enrol state", 0xF1, enrolState, { true, 5000 }, { true, 5000 } },
			 { "verify state", 0xF1, verifyState, { true, 5000 }, { true, 5000 } },
			 { "abort", 0xF2, abortOp, { true, 1000 }, { true, 1000 } },
			 { "calibrate", 0x40, calibrate, { true, 5000 }, { true, 5000 } },
			 { "index table", 0x1F, list, { true, 5000 }, own },
			 { "firmware index table", 0x1E, listBios, { true, 5000 }, own },
			 { "delete one", 0x0C, deleteSlot2, { true, 10000 }, own },
			 { "delete all", 0x0D, deleteAll, { true, 10000 }, own },
			 { "compare", 0xA3, compare, { true, 5000 }, own },
			 { "parameters", 0xA1, sysPara, { true, 5000 }, own },
			 { "image", 0x43, image0, { true, 60000 }, { true, 60000 } },
		 });
}

TEST(MOCTimeouts, SerialUart)
{
	// none means the transport got no time-out at all. On the serial class, deletion and the
	// chunked image commands send one only when the caller gives it; every other command keeps its
	// fixed bound.
	const Seen none{ false, 0 };
	const Seen own{ true, 250 };
	runTable([] { return std::make_unique<SerialRig>(); },
		 {
			 { "enrol start", 0x31, enrolSlot2, { true, 300 }, { true, 300 } },
			 { "verify start", 0x32, verifySlot2, { true, 300 }, { true, 300 } },
			 { "enrol state", 0xF1, enrolState, { true, 800 }, { true, 800 } },
			 { "verify state", 0xF1, verifyState, { true, 800 }, { true, 800 } },
			 { "abort", 0xF2, abortOp, { true, 1000 }, { true, 1000 } },
			 { "calibrate", 0x40, calibrate, { true, 5000 }, { true, 5000 } },
			 { "index table", 0x1F, list, { true, 300 }, { true, 300 } },
			 { "delete one", 0x0C, deleteSlot2, none, own },
			 { "delete all", 0x0D, deleteAll, none, own },
			 { "parameters", 0xA1, sysPara, { true, 300 }, { true, 300 } },
			 { "image", 0x43, image0, { true, 60000 }, { true, 60000 } },
			 { "chunked image start", 0x46, image3, none, own },
			 { "chunked image state and chunks", 0x47, image3, none, own },
		 });
}

TEST(MOCTimeouts, HidReportReads)
{
	const Seen own{ true, 250 };
	// On HID every command but the image read takes the caller's 250 ms. Without a caller, verify
	// state uses 900 ms while enrol state uses 5000.
	runTable([] { return std::make_unique<HIDRig>(); },
		 {
			 { "enrol start", 0x31, enrolSlot2, { true, 5000 }, own },
			 { "verify start", 0x32, verifySlot2, { true, 5000 }, own },
			 { "enrol state", 0xF1, enrolState, { true, 5000 }, own },
			 { "verify state", 0xF1, verifyState, { true, 900 }, own },
			 { "abort", 0xF2, abortOp, { true, 1000 }, own },
			 { "calibrate", 0x40, calibrate, { true, 10000 }, own },
			 { "index table", 0x1F, list, { true, 5000 }, own },
			 { "delete one", 0x0C, deleteSlot2, { true, 10000 }, own },
			 { "image", 0x43, image0, { true, 60000 }, { true, 60000 } },
		 });
}

/* --- requests and replies (shared by every family; shown on the USB one) --- */

class Commands : public ::testing::Test
{
protected:
	// The body of the last request with the opcode, or an empty Bytes when none was sent.
	Bytes lastBody(uint8_t command) const
	{
		Bytes body;
		for (const FpRequest &r : rig.sim.requests())
			if (r.command == command)
				body = r.body;
		return body;
	}
	size_t sent() const { return rig.sim.requests().size(); }

	// The rig is declared first, so it is built before api and h are taken from it.
	WBFRig rig;
	FPAPI_WBFMOCFPModule &api = rig.fp;
	void *h = rig.handle();
};

TEST_F(Commands, StartPayloads)
{
	// Slot 291 is 0x0123 and is sent as 01 23. Of 266 (0x010A) only the low byte 0A is sent, as
	// the second start also sends 3 as 03.
	_COSAPI_EnrollFPMessage enrol = enrolMessage(291, 266);
	enrol.flagA = 1;
	enrol.flagC = 1;
	/* Slot 291 lies beyond the simulated module's slots: it says yes anyway. */
	rig.sim.script(0x31, { FpReply::ok() });
	ASSERT_EQ(api.enrollFP(h, nullptr, &enrol), kOK);
	EXPECT_EQ(lastBody(0x31), hex("31 01 23 0A 00 05"));
	_COSAPI_EnrollFPMessage firstTwo = enrolMessage(2, 3);
	firstTwo.flagA = 1;
	firstTwo.flagB = 1;
	ASSERT_EQ(api.enrollFP(h, nullptr, &firstTwo), kOK);
	EXPECT_EQ(lastBody(0x31), hex("31 00 02 03 00 06"));

	_COSAPI_VerifyFPMessage verify = verifyMessage(7);
	// 65541 is 0x00010005, and only its low 16 bits are sent, as 00 05, after slot 7 as 00 07.
	verify.param = 65541;
	ASSERT_EQ(api.verifyFP(h, nullptr, &verify), kOK);
	EXPECT_EQ(lastBody(0x32), hex("32 00 07 00 05"));

	std::vector<_COSAPI_FPRecord> one = indexRecords({ 1 });
	_COSAPI_VerifyFPMessage empty = identifyMessage(one);
	// A list whose count is 0 sends only the opcode 0x33, with no count byte.
	empty.list.count = 0;
	ASSERT_EQ(api.verifyFP(h, nullptr, &empty), kOK);
	EXPECT_EQ(lastBody(0x33), hex("33"));

	std::vector<_COSAPI_FPRecord> three = indexRecords({ 3, 300, 5 });
	const _COSAPI_VerifyFPMessage identify = identifyMessage(three);
	ASSERT_EQ(api.verifyFP(h, nullptr, &identify), kOK);
	// A count of 3 followed by one low byte per slot: 300 is 0x012C, so it is sent as 2C.
	EXPECT_EQ(lastBody(0x33), hex("33 03 2C 05"));
}

TEST_F(Commands, RefusedBeforeAnythingIsSent)
{
	_COSAPI_EnrollFPMessage dataTarget = enrolMessage(1, 1);
	dataTarget.target.kind = COSAPI_FPDATA_DATA;
	std::vector<_COSAPI_FPRecord> mixed = indexRecords({ 3, 4 });
	mixed[1].kind = COSAPI_FPDATA_DATA;
	const _COSAPI_VerifyFPMessage mixedList = identifyMessage(mixed);
	_COSAPI_VerifyFPMessage otherKind = verifyMessage(1);
	otherKind.kind = 3;
	std::vector<_COSAPI_FPRecord> list = indexRecords({ 1 });
	const _COSAPI_VerifyFPMessage identify = identifyMessage(list);

	// Every call below is refused or answered locally; the final check shows none of them sent a
	// request.
	const size_t before = sent();
	EXPECT_EQ(api.enrollFP(h, nullptr, nullptr), COS_ARGUMENTBAD);
	EXPECT_EQ(api.enrollFP(h, nullptr, &dataTarget), COS_ARGUMENTBAD);
	EXPECT_EQ(api.verifyFP(h, nullptr, nullptr), COS_ARGUMENTBAD);
	EXPECT_EQ(api.verifyFP(h, nullptr, &mixedList), COS_ARGUMENTBAD);
	EXPECT_EQ(api.verifyFP(h, nullptr, &otherKind), COS_ARGUMENTBAD);
	EXPECT_EQ(api.getVerifyFPState(h, nullptr, nullptr, nullptr, nullptr), COS_ARGUMENTBAD);
	// A null count on listing gives COS_BASEAPI_INVALID, while readIndexTable gives
	// COS_ARGUMENTBAD for the same nulls.
	EXPECT_EQ(api.getFPList(h, nullptr, nullptr, nullptr), COS_BASEAPI_INVALID);
	EXPECT_EQ(api.readIndexTable(h, nullptr, nullptr, nullptr), COS_ARGUMENTBAD);
	EXPECT_EQ(api.getFPListBios(h, nullptr, nullptr, nullptr), COS_BASEAPI_INVALID);
	EXPECT_EQ(api.getSensorImage(h, nullptr, 3, nullptr, nullptr), COS_ARGUMENTBAD);
	size_t length = 0;
	// With a length pointer, mode 3 on this class is COS_NOT_SUPPORTED; with a null length it is
	// refused earlier as a bad argument.
	EXPECT_EQ(api.getSensorImage(h, nullptr, 3, nullptr, &length), COS_NOT_SUPPORTED);
	std::vector<_COSAPI_FPRecord> nine = indexRecords({ 9, 9 });
	// Two records for the same slot compare as equal without a request.
	EXPECT_EQ(api.isFPRecordsEqual(h, nullptr, &nine[0], &nine[1]), kOK);
	/* Identification needs the module's "verify list" feature. */
	rig.feature.supportVerifyList = false;
	EXPECT_EQ(api.verifyFP(h, nullptr, &identify), COS_NOT_SUPPORTED);
	// With no feature object at all, identification is refused in the same way.
	rig.adapter.setFeature(nullptr);
	EXPECT_EQ(api.verifyFP(h, nullptr, &identify), COS_NOT_SUPPORTED);
	EXPECT_EQ(sent(), before);
}

TEST_F(Commands, WithoutTransportEveryOperationIsRefused)
{
	// Each class is built with a null adapter and must refuse every operation with
	// COS_BASEAPI_INVALID.
	FPAPI_WBFMOCFPModule wbf(nullptr);
	FPAPI_SerialMOCFPModule serial(nullptr);
	FPAPI_HIDMOCFPModule hid(nullptr);
	FPAPI_HalboModule halbo(nullptr);
	const _COSAPI_EnrollFPMessage enrol = enrolMessage(1, 1);
	for (FPAPI *a : std::vector<FPAPI *>{ &wbf, &serial, &hid, &halbo }) {
		size_t count = 0;
		EXPECT_EQ(a->enrollFP(h, nullptr, &enrol), COS_BASEAPI_INVALID);
		EXPECT_EQ(a->getEnrollFPState(h, nullptr, nullptr, nullptr), COS_BASEAPI_INVALID);
		EXPECT_EQ(a->getVerifyFPState(h, nullptr, nullptr, nullptr, &count),
			  COS_BASEAPI_INVALID);
		EXPECT_EQ(a->abortFP(h, nullptr), COS_BASEAPI_INVALID);
		EXPECT_EQ(a->getFPList(h, nullptr, nullptr, &count), COS_BASEAPI_INVALID);
		EXPECT_EQ(a->deleteFP(h, nullptr, nullptr, 0), COS_BASEAPI_INVALID);
	}
}

TEST_F(Commands, VerifyStateReply)
{
	_COSAPI_VerifyFPResult result{};
	size_t count = 0;
	// Three bytes are too short for a match result. The call answers COS_RECEIVE_DATA_INVALID and
	// leaves count at 0.
	rig.sim.script(0xF1, { FpReply::ok(hex("00 05 01")) });
	EXPECT_EQ(api.getVerifyFPState(h, nullptr, nullptr, &result, &count),
		  COS_RECEIVE_DATA_INVALID);
	EXPECT_EQ(count, 0u);

	// Slot 5 comes from 00 05 and the value 500 from 01 F4 (0x01F4). The trailing byte is not
	// checked.
	rig.sim.script(0xF1, { FpReply::ok(hex("00 05 01 F4 77")) });
	ASSERT_EQ(api.getVerifyFPState(h, nullptr, nullptr, &result, &count), kOK);
	EXPECT_EQ(result.record.kind, COSAPI_FPDATA_INDEX);
	EXPECT_EQ(result.record.index, 5u);
	EXPECT_EQ(result.value, 500u);
	EXPECT_EQ(count, 1u);

	/* Waiting and finger codes come back unchanged, outputs untouched. */
	const std::pair<uint8_t, COSRet> polls[] = { { 0xF0, COS_DEV_WAITING },
						      { 0xE7, COS_DEV_FP_NO_FINGER },
						      { 0xE6, COS_DEV_FP_BAD_IMAGE } };
	// For each of these statuses the code is passed back as it is, and count keeps the 42 set
	// before the call.
	for (const auto &p : polls) {
		rig.sim.script(0xF1, { FpReply::withStatus(p.first) });
		count = 42;
		EXPECT_EQ(api.getVerifyFPState(h, nullptr, nullptr, &result, &count), p.second);
		EXPECT_EQ(count, 42u);
	}
}

TEST_F(Commands, IndexTables)
{
	struct Case {
		const char *what;
		Bytes table;
		size_t capacity;
		COSRet expected;
		std::vector<uint64_t> slots;
		size_t count;
	} cases[] = {
		{ "bits 0 and 15", cat(hex("01 80"), Bytes(30, 0)), 8, kOK, { 0, 15 }, 2 },
		{ "too small an array", cat(hex("01 80"), Bytes(30, 0)), 1, 0xFFFFFFFF, {}, 2 },
		{ "an array of exactly the used slots", cat(hex("01 80"), Bytes(30, 0)), 2, kOK,
		  { 0, 15 }, 2 },
		{ "64 bytes, slot 511", cat(Bytes(63, 0), hex("80")), 8, kOK, { 511 }, 1 },
		{ "empty reply", {}, 8, kOK, {}, 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		rig.sim.script(0x1F, { FpReply::ok(c.table) });
		std::vector<_COSAPI_FPRecord> records(c.capacity);
		// Records are reset so the failure case can check that nothing was written into them.
		for (auto &r : records)
			r = _COSAPI_FPRecord{};
		size_t count = c.capacity;
		ASSERT_EQ(api.getFPList(h, nullptr, records.data(), &count), c.expected);
		EXPECT_EQ(count, c.count);
		for (size_t i = 0; i < c.slots.size(); ++i) {
			EXPECT_EQ(records[i].kind, COSAPI_FPDATA_INDEX);
			EXPECT_EQ(records[i].index, c.slots[i]);
		}
		if (c.expected != kOK) {
			EXPECT_EQ(records[0].kind, COSAPI_FPDATA_EMPTY);
		}
	}
}

TEST_F(Commands, DeletionStopsAtTheFirstRecordThatIsNoIndex)
{
	// Slots 2 and 4 hold fingers. Deleting {2, data, 4} removes slot 2, then stops at the data
	// record with COS_ARGUMENTBAD, so slot 4 stays.
	rig.fingers.setSlot(2, 1);
	rig.fingers.setSlot(4, 1);
	std::vector<_COSAPI_FPRecord> records = indexRecords({ 2, 0, 4 });
	records[1].kind = COSAPI_FPDATA_DATA;
	EXPECT_EQ(api.deleteFP(h, nullptr, records.data(), records.size()), COS_ARGUMENTBAD);
	EXPECT_FALSE(rig.fingers.slotFinger(2).has_value());
	EXPECT_TRUE(rig.fingers.slotFinger(4).has_value());
	EXPECT_EQ(lastBody(0x0C), hex("0C 00 02 00 01"));

	const size_t before = sent();
	// A record count of 0 sends nothing and succeeds. A null array with a non-zero count is
	// delete-all: one request that empties every slot.
	EXPECT_EQ(api.deleteFP(h, nullptr, records.data(), 0), kOK);
	EXPECT_EQ(sent(), before);
	EXPECT_EQ(api.deleteFP(h, nullptr, nullptr, 5), kOK);
	EXPECT_EQ(sent(), before + 1);
	EXPECT_EQ(rig.fingers.usedSlots(), 0u);
}

TEST_F(Commands, ARefusedEnrolmentStartKeepsTheSlotOfTheLastAcceptedOne)
{
	const _COSAPI_EnrollFPMessage accepted = enrolMessage(4, 1);
	ASSERT_EQ(api.enrollFP(h, nullptr, &accepted), kOK);
	// Status 0xFC refuses the second start as COS_COMMAND_INVALID, and the later state poll still
	// reports slot 4 from the accepted start.
	rig.sim.script(0x31, { FpReply::withStatus(0xFC) });
	const _COSAPI_EnrollFPMessage refused = enrolMessage(5, 1);
	EXPECT_EQ(api.enrollFP(h, nullptr, &refused), COS_COMMAND_INVALID);
	rig.sim.script(0xF1, { FpReply::ok() });
	_COSAPI_FPRecord record{};
	ASSERT_EQ(api.getEnrollFPState(h, nullptr, nullptr, &record), kOK);
	EXPECT_EQ(record.kind, COSAPI_FPDATA_INDEX);
	EXPECT_EQ(record.index, 4u);
}

TEST_F(Commands, TheModuleComparesTheLowBytesOfTwoSlotsInOrder)
{
	// Each slot is sent as its low byte, in argument order: 2 and 300 give 02 2C, and the swapped
	// pair gives 2C 02. Status 0xE2 maps to COS_DEV_FP_COMMON_ERROR.
	std::vector<_COSAPI_FPRecord> pair = indexRecords({ 2, 300 });
	rig.sim.script(0xA3, { FpReply::ok() });
	EXPECT_EQ(api.isFPRecordsEqual(h, nullptr, &pair[0], &pair[1]), kOK);
	EXPECT_EQ(lastBody(0xA3), hex("A3 02 2C"));
	rig.sim.script(0xA3, { FpReply::withStatus(0xE2) });
	EXPECT_EQ(api.isFPRecordsEqual(h, nullptr, &pair[1], &pair[0]), COS_DEV_FP_COMMON_ERROR);
	EXPECT_EQ(lastBody(0xA3), hex("A3 2C 02"));
}

TEST_F(Commands, SystemParametersAndImages)
{
	_AutoModuleSysParam param;
	// A 37-byte parameter block is rejected. A 40-byte one is accepted with only its first 38
	// bytes copied, and exactly 38 bytes is accepted too.
	rig.sim.script(0xA1, { FpReply::ok(Bytes(37, 1)) });
	EXPECT_EQ(api.readSysPara(h, nullptr, &param), COS_RECEIVE_DATA_INVALID);
	Bytes block(40);
	for (size_t i = 0; i < block.size(); ++i)
		block[i] = static_cast<uint8_t>(i);
	rig.sim.script(0xA1, { FpReply::ok(block) });
	ASSERT_EQ(api.readSysPara(h, nullptr, &param), kOK);
	EXPECT_EQ(Bytes(param.bytes, param.bytes + 38), Bytes(block.begin(), block.begin() + 38));
	EXPECT_EQ(sizeof(param.bytes), 38u);
	block.resize(38);
	rig.sim.script(0xA1, { FpReply::ok(block) });
	EXPECT_EQ(api.readSysPara(h, nullptr, &param), kOK);

	size_t length = 0;
	// Mode 2 with a null buffer reports the 1024 bytes needed. A 1023-byte buffer fails with
	// COS_BUFFER_TOO_SMALL and leaves length at 1023. The request is the bare opcode 0x45.
	ASSERT_EQ(api.getSensorImage(h, nullptr, 2, nullptr, &length), kOK);
	EXPECT_EQ(length, 1024u);
	Bytes image(1023);
	length = image.size();
	EXPECT_EQ(api.getSensorImage(h, nullptr, 2, image.data(), &length), COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 1023u);
	image.resize(1024);
	length = image.size();
	EXPECT_EQ(api.getSensorImage(h, nullptr, 2, image.data(), &length), kOK);
	EXPECT_EQ(lastBody(0x45), hex("45"));
}

/* --- a module that goes silent or answers garbage mid-poll --- */

TEST(MOCFaults, SilentModuleEndsEachCommandWithinItsBound)
{
	// Each bound equals that command's no-caller time-out in the vendor-class USB timing table.
	const struct {
		const char *what;
		uint8_t command;
		Operation run;
		uint64_t boundMs;
	} cases[] = {
		{ "enrol start", 0x31, enrolSlot2, 5000 },   { "enrol state", 0xF1, enrolState, 5000 },
		{ "verify state", 0xF1, verifyState, 5000 }, { "abort", 0xF2, abortOp, 1000 },
		{ "index table", 0x1F, list, 5000 },         { "delete all", 0x0D, deleteAll, 10000 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		WBFRig rig;
		// A silent reply makes the last transfer a read (mode 2) that ends with DEVIO_TIMEOUT,
		// having carried the command's bound.
		rig.sim.script(c.command, { FpReply::silence() });
		c.run(rig.fp, rig.handle(), nullptr);
		const auto transfers = rig.sim.transfers();
		ASSERT_FALSE(transfers.empty());
		const FpTransfer &read = transfers.back();
		EXPECT_EQ(read.mode, 2u);
		EXPECT_EQ(read.result, DEVIO_TIMEOUT);
		EXPECT_TRUE(read.hasTimeout);
		EXPECT_EQ(read.timeoutMs, c.boundMs);
	}
}

TEST(MOCFaults, DamagedStateRepliesEndThePoll)
{
	// Three damaged replies to the state poll: silence, a waiting status with a bad CRC, and a
	// match reply cut to 9 bytes.
	FpReply badCrc = FpReply::withStatus(0xF0);
	badCrc.badCrc = true;
	FpReply cut = FpReply::ok(hex("00 03 01 F4"));
	cut.cutTo = 9;
	const struct {
		const char *what;
		FpReply reply;
	} cases[] = {
		{ "silence", FpReply::silence() },
		{ "bad CRC", badCrc },
		{ "cut short", cut },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		WBFRig rig;
		const _COSAPI_VerifyFPMessage verify = verifyMessage(2);
		// A verification is started first, so that only the state poll meets the damaged reply.
		ASSERT_EQ(rig.fp.verifyFP(rig.handle(), nullptr, &verify), kOK);
		rig.sim.script(0xF1, { c.reply });
		_COSAPI_VerifyFPResult result{};
		size_t count = 0;
		const COSRet code = rig.fp.getVerifyFPState(rig.handle(), nullptr, nullptr, &result,
							    &count);
		EXPECT_NE(code, kOK);
		// pollAgain must be false for the code returned, so a caller polling in a loop stops
		// instead of asking again.
		EXPECT_FALSE(pollAgain(code)) << std::hex << code;
		EXPECT_EQ(count, 0u);
	}
}

/* --- the serial family's differences --- */

template <class R> void indexTableIsTheFirst32Bytes()
{
	R rig;
	size_t count = 0;
	// 31 bytes are rejected. Of the 34-byte reply only the first 32 count: 0x03 gives 2 slots and
	// 31 bytes of 0xFF give 248, so 250 in all, with the last two bytes ignored.
	rig.sim.script(0x1F, { FpReply::ok(Bytes(31, 0xFF)) });
	EXPECT_EQ(rig.fp.getFPList(rig.handle(), nullptr, nullptr, &count), COS_RECEIVE_DATA_INVALID);
	rig.sim.script(0x1F, { FpReply::ok(cat(hex("03"), Bytes(33, 0xFF))) });
	ASSERT_EQ(rig.fp.getFPList(rig.handle(), nullptr, nullptr, &count), kOK);
	EXPECT_EQ(count, 2u + 31u * 8u);
}

TEST(SerialMOC, IndexTableIsTheFirst32Bytes)
{
	indexTableIsTheFirst32Bytes<SerialRig>();
}

TEST(HIDMOC, IndexTableIsTheFirst32Bytes)
{
	indexTableIsTheFirst32Bytes<HIDRig>();
}

/* Identification against a list needs the module's "verify list" feature
 * on the serial and HID modules as on the USB ones. */
template <class R> void identificationNeedsTheFeature()
{
	R rig;
	std::vector<_COSAPI_FPRecord> list = indexRecords({ 1 });
	const _COSAPI_VerifyFPMessage identify = identifyMessage(list);
	// With the feature off, the refusal comes before any request; with it on again, identification
	// succeeds.
	rig.feature.supportVerifyList = false;
	EXPECT_EQ(rig.fp.verifyFP(rig.handle(), nullptr, &identify), COS_NOT_SUPPORTED);
	EXPECT_TRUE(rig.sim.requests().empty());
	rig.feature.supportVerifyList = true;
	EXPECT_EQ(rig.fp.verifyFP(rig.handle(), nullptr, &identify), kOK);
}

TEST(SerialMOC, IdentificationNeedsTheVerifyListFeature)
{
	identificationNeedsTheFeature<SerialRig>();
}

TEST(HIDMOC, IdentificationNeedsTheVerifyListFeature)
{
	identificationNeedsTheFeature<HIDRig>();
}

/* The serial exchange asks again after a CRC-error status; the HID one
 * passes it on after one exchange. */
TEST(SerialMOC, ACrcErrorStatusIsAskedAgain)
{
	SerialRig rig;
	// Status 0xFF makes the serial exchange send the start again, so two 0x31 requests are seen
	// and the second, OK reply is returned.
	rig.sim.script(0x31, { FpReply::withStatus(0xFF), FpReply::ok() });
	const _COSAPI_EnrollFPMessage enrol = enrolMessage(2, 1);
	EXPECT_EQ(rig.fp.enrollFP(rig.handle(), nullptr, &enrol), kOK);
	size_t starts = 0;
	for (const FpRequest &r : rig.sim.requests())
		starts += r.command == 0x31;
	EXPECT_EQ(starts, 2u);
}

TEST(HIDMOC, ACrcErrorStatusEndsTheStateQuery)
{
	HIDRig rig;
	// On HID, status 0xFF ends the query as COS_COMMAND_CRC_ERROR after one request, and the
	// second scripted reply is never used.
	rig.sim.script(0xF1, { FpReply::withStatus(0xFF), FpReply::withStatus(0xE1) });
	EXPECT_EQ(rig.fp.getEnrollFPState(rig.handle(), nullptr, nullptr, nullptr),
		  COS_COMMAND_CRC_ERROR);
	EXPECT_EQ(rig.sim.requests().size(), 1u);
}

TEST(SerialMOC, ChunkedImageAlwaysEndsWithAnAbort)
{
	struct Case {
		const char *what;
		std::vector<FpReply> chunkReplies; /* to 0x47, in order */
		COSRet expected;
		size_t length;
	} cases[] = {
		{ "no chunks", { FpReply::ok({ 0x00 }) }, kOK, 0 },
		{ "waiting, then two chunks",
		  { FpReply::withStatus(0xF0), FpReply::withStatus(0xE7), FpReply::withStatus(0xE8),
		    FpReply::withStatus(0xEB), FpReply::ok({ 0x02 }), FpReply::ok(Bytes(3400, 1)),
		    FpReply::ok(Bytes(10, 2)) },
		  kOK, 3410 },
		{ "a bad image", { FpReply::withStatus(0xE6) }, COS_DEV_FP_BAD_IMAGE, 0 },
		{ "a chunk too long", { FpReply::ok({ 0x01 }), FpReply::ok(Bytes(3401, 1)) },
		  COS_IN_DATA_INVALID, 0 },
		{ "an empty state", { FpReply::ok() }, COS_IN_DATA_INVALID, 0 },
		{ "a refused chunk", { FpReply::ok({ 0x01 }), FpReply::withStatus(0xE2) },
		  COS_DEV_FP_COMMON_ERROR, 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		SerialRig rig;
		rig.sim.script(0x47, c.chunkReplies);
		Bytes image(4000);
		size_t length = image.size();
		EXPECT_EQ(rig.fp.getSensorImage(rig.handle(), nullptr, 3, image.data(), &length),
			  c.expected);
		// Length is checked only on success.
		if (c.expected == kOK) {
			EXPECT_EQ(length, c.length);
		}
		const auto requests = rig.sim.requests();
		ASSERT_FALSE(requests.empty());
		EXPECT_EQ(requests.front().command, 0x46);
		EXPECT_EQ(requests.back().command, 0xF2);
		EXPECT_EQ(requests.size(), c.chunkReplies.size() + 2);
	}

	/* The state is asked with 00 00, chunk i with 01 i. */
	SerialRig rig;
	// With a null buffer the chunks are still fetched. The two state polls (one waiting, one
	// announcing 2 chunks) are sent as 47 00 00, then chunks 0 and 1 as 47 01 00 and 47 01 01.
	rig.sim.script(0x47, { FpReply::withStatus(0xF0), FpReply::ok({ 0x02 }),
			       FpReply::ok(Bytes(3400, 1)), FpReply::ok(Bytes(10, 2)) });
	size_t length = 0;
	ASSERT_EQ(rig.fp.getSensorImage(rig.handle(), nullptr, 3, nullptr, &length), kOK);
	std::vector<Bytes> asked;
	for (const FpRequest &r : rig.sim.requests())
		if (r.command == 0x47)
			asked.push_back(r.body);
	EXPECT_EQ(asked, (std::vector<Bytes>{ hex("47 00 00"), hex("47 00 00"), hex("47 01 00"),
					      hex("47 01 01") }));
}

/* --- the HID family's differences --- */

TEST(HIDMOC, ChunkedImageIsNotOffered)
{
	HIDRig rig;
	size_t length = 0;
	// The HID class refuses mode 3 before sending anything, so the simulator sees no request.
	EXPECT_EQ(rig.fp.getSensorImage(rig.handle(), nullptr, 3, nullptr, &length),
		  COS_NOT_SUPPORTED);
	EXPECT_TRUE(rig.sim.requests().empty());
}

} /* namespace */
