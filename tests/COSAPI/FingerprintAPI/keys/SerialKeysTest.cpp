/* The SKF-style keys whose APDUs travel in module frames: the serial keys
 * (plain and with state workers) and the UART keys behind the vendor-class
 * USB link in cascade mode, over the real adapters and dispatcher against
 * the module-side simulator answered by the key firmware model. */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/CmdCryptParam.h"
#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFAdvSerial.h"
#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFAdvUartUKey.h"
#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFSerial.h"
#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFUartUKey.h"
#include "KeyRoad.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpSimDevice.h"
#include "sim/key/FpKeyModel.h"
#include "support/FakeClock.h"

namespace {

using cosapi::sim::FpKeyModel;
using cosapi::sim::FpModuleSim;
using cosapi::sim::FpReply;
using cosapi::sim::FpRequest;
using namespace keyroad;
using Bytes = std::vector<unsigned char>;

constexpr uint32_t kFinger = 41;
constexpr size_t kPatience = 5000000;

/* The model behind a module-side simulator of the given link, under a
 * faked clock. */
struct Rig {
	explicit Rig(FpModuleSim::Link link) : sim(link), device(sim)
	{
		sim.setHandler([this](const FpRequest &request) {
			FpReply reply;
			reply.body = model.answer(request.body);
			return reply;
		});
	}
	cosapi::test::FakeClock clock;
	FpKeyModel model{ FpKeyModel::Flavour::Skf };
	FpModuleSim sim;
	cosapi::sim::FpSimDevice device;
};

/* A UART key behind the vendor-class USB link, in cascade mode. */
struct CascadeRig : Rig {
	CascadeRig() : Rig(FpModuleSim::Link::Usb)
	{
		sim.setCascadeReplies(true);
		adapter.set_cascade_communicate(true);
	}
	BaseAPIEx_WBFKey adapter;
};

/* Enrols and verifies one finger through the API; kind-1 records. */
void enrolAndVerify(FPAPI &api, DevHandle *handle, FpKeyModel &model, bool workers)
{
	model.present(kFinger);
	ASSERT_EQ(api.enrollFP(handle, nullptr, nullptr), COS_OK);
	Record record;
	COSRet ret = COS_DEV_WAITING;
	for (size_t i = 0; i < (workers ? kPatience : kMaxPolls) && stillRunning(ret); ++i) {
		ret = api.getEnrollFPState(handle, nullptr, nullptr, &record.get());
		std::this_thread::yield();
	}
	ASSERT_EQ(ret, COS_OK);
	EXPECT_EQ(record.get().kind, COSAPI_FPDATA_INDEX);
	EXPECT_EQ(record.get().index, 0u);

	ASSERT_EQ(api.verifyFP(handle, nullptr, static_cast<uint16_t>(0x0102)), COS_OK);
	Results results(2);
	size_t count = 0;
	ret = COS_DEV_WAITING;
	for (size_t i = 0; i < (workers ? kPatience : kMaxPolls) && stillRunning(ret); ++i) {
		count = results.get().size();
		ret = api.getVerifyFPState(handle, nullptr, nullptr, results.get().data(), &count);
		std::this_thread::yield();
	}
	ASSERT_EQ(ret, COS_OK);
	ASSERT_EQ(count, 1u);
	EXPECT_EQ(results.get()[0].record.index, 0u);
	/* The one-id verification start carries the id, high byte first. */
	bool sawId = false;
	for (const auto &command : model.commands())
		sawId |= command.ins == 0xF2 && command.data == std::vector<uint8_t>{ 0x01, 0x02 };
	EXPECT_TRUE(sawId);

	size_t listed = 0;
	ASSERT_EQ(api.getFPList(handle, nullptr, nullptr, &listed), COS_OK);
	EXPECT_EQ(listed, 1u);
}

Bytes okReply(Bytes data = {})
{
	data.push_back(0x90);
	data.push_back(0x00);
	return data;
}

/* The APDU of the last request, and whether anything was sent since mark. */
struct Wire {
	explicit Wire(Rig &rig) : rig(rig) {}
	Bytes last() const
	{
		const auto requests = rig.sim.requests();
		return requests.empty() ? Bytes{} : requests.back().body;
	}
	FpRequest lastRequest() const { return rig.sim.requests().back(); }
	size_t count() const { return rig.sim.requests().size(); }
	Rig &rig;
};

/* Each command of the class 80 set byte for byte (Le 0 is 00 00 00), the
 * abort's own 1000 ms context, and the refusals that send nothing. */
TEST(SerialKeys, CommandsOnTheWire)
{
	Rig rig(FpModuleSim::Link::Serial);
	ASSERT_NE(rig.device.handle(), nullptr);
	DevHandle *h = rig.device.handle();
	BaseAPIEx_SerialFPModule adapter;
	FPAPI_SKFSerial api(&adapter);
	Wire wire(rig);

	unsigned char id[32];
	ASSERT_EQ(api.getUserID(h, nullptr, 7, id), COS_OK);
	EXPECT_EQ(wire.last(), (Bytes{ 0x80, 0x7F, 0x00, 0x00, 0x00, 0x00, 0x00 }));
	ASSERT_EQ(api.enrollFP(h, nullptr, nullptr), COS_OK);
	const auto requests = rig.sim.requests();
	ASSERT_GE(requests.size(), 2u);
	EXPECT_EQ(requests[requests.size() - 2].body, (Bytes{ 0x80, 0xF6, 0x80, 0x00, 0x00, 0x00, 0x00 }));
	EXPECT_EQ(wire.last(), (Bytes{ 0x80, 0xF1, 0x00, 0x00, 0x00, 0x00, 0x00 }));
	Record record;
	EXPECT_EQ(api.getEnrollFPState(h, nullptr, nullptr, &record.get()), COS_DEV_WAITING);
	EXPECT_EQ(wire.last(), (Bytes{ 0x80, 0xF5, 0x00, 0x00, 0x00, 0x00, 0x00 }));
	ASSERT_EQ(api.verifyFP(h, nullptr, static_cast<const _COSAPI_VerifyFPMessage *>(nullptr)), COS_OK);
	EXPECT_EQ(wire.last(), (Bytes{ 0x80, 0xF2, 0x00, 0x00, 0x00, 0x00, 0x00 }));
	ASSERT_EQ(api.verifyFP(h, nullptr, static_cast<uint16_t>(0x0A0B)), COS_OK);
	EXPECT_EQ(wire.last(), (Bytes{ 0x80, 0xF2, 0x00, 0x00, 0x00, 0x00, 0x02, 0x0A, 0x0B }));
	rig.model.overrideNext(0xF5, okReply({ 0xF1 }));
	Results results(2);
	size_t count = 2;
	EXPECT_EQ(api.getVerifyFPState(h, nullptr, nullptr, results.get().data(), &count), COS_OK);
	EXPECT_EQ(wire.last(), (Bytes{ 0x80, 0xF5, 0x01, 0x00, 0x00, 0x00, 0x00 }));

	ASSERT_EQ(api.deleteFP(h, nullptr, nullptr, 3), COS_OK);
	EXPECT_EQ(wire.last(), (Bytes{ 0x80, 0xF3, 0x00, 0x00, 0x00, 0x00, 0x00 }));
	rig.model.storeFinger(4, kFinger);
	rig.model.storeFinger(254, kFinger);
	_COSAPI_FPRecord slot{};
	COSAPI_InitFPRecord_Index(&slot, 4);
	ASSERT_EQ(api.deleteFP(h, nullptr, &slot, 1), COS_OK);
	EXPECT_EQ(wire.last(), (Bytes{ 0x80, 0xF3, 0x05, 0x00, 0x00, 0x00, 0x00 }));
	COSAPI_InitFPRecord_Index(&slot, 254);
	ASSERT_EQ(api.deleteFP(h, nullptr, &slot, 1), COS_OK);
	EXPECT_EQ(wire.last(), (Bytes{ 0x80, 0xF3, 0xFF, 0x00, 0x00, 0x00, 0x00 }));

	/* Refused without a word to the key. */
	const size_t sent = wire.count();
	_COSAPI_FPRecord empty{};
	COSAPI_InitFPRecord(&empty);
	EXPECT_EQ(api.deleteFP(h, nullptr, &empty, 1), COS_ARGUMENTBAD);
	_COSAPI_FPRecord two[2] = {};
	COSAPI_InitFPRecord_Index(&two[0], 1);
	COSAPI_InitFPRecord_Index(&two[1], 2);
	EXPECT_EQ(api.deleteFP(h, nullptr, two, 2), COS_NOT_SUPPORTED);
	COSAPI_InitFPRecord_Index(&slot, 255);
	EXPECT_EQ(api.deleteFP(h, nullptr, &slot, 1), COS_ARGUMENTBAD);
	const unsigned char bytes[1] = { 4 };
	_COSAPI_FPRecord data{};
	COSAPI_InitFPRecord(&data);
	COSAPI_InitFPRecord_Data(&data, bytes, 1);
	EXPECT_EQ(api.deleteFP(h, nullptr, &data, 1), COS_ARGUMENTBAD);
	COSAPI_FreeFPRecord(&data);
	EXPECT_EQ(api.getUserID(h, nullptr, 0, nullptr), COS_ARGUMENTBAD);
	EXPECT_EQ(wire.count(), sent);

	/* The abort has 1000 ms of its own; the caller's context stays. */
	_cosDeviceContext caller{};
	caller.hasTimeout = 1;
	caller.timeout = 250;
	ASSERT_EQ(api.abortFP(h, &caller), COS_OK);
	EXPECT_EQ(wire.last(), (Bytes{ 0x80, 0xF4, 0x00, 0x00, 0x00, 0x00, 0x00 }));
	EXPECT_TRUE(wire.lastRequest().hasTimeout);
	EXPECT_EQ(wire.lastRequest().timeoutMs, 1000u);
	EXPECT_EQ(caller.timeout, 250u);
	ASSERT_EQ(api.abortFP(h, nullptr), COS_OK);
	EXPECT_EQ(wire.lastRequest().timeoutMs, 1000u);

	/* No transport: every operation refuses, calibration says it has none. */
	FPAPI_SKFSerial none(nullptr);
	EXPECT_EQ(none.calibrateFP(h, nullptr), COS_NOT_SUPPORTED);
	EXPECT_EQ(none.abortFP(h, nullptr), COS_BASEAPI_INVALID);
	EXPECT_TRUE(rig.sim.protocolErrors().empty());
}

/* What the key's replies become: the user id of exactly 32 bytes, finger
 * lists of slot bytes (index records on this transport, whatever kind the
 * caller preset), match lists, and the finger an enrolment added. */
TEST(SerialKeys, RepliesAndTheNewFinger)
{
	Rig rig(FpModuleSim::Link::Serial);
	ASSERT_NE(rig.device.handle(), nullptr);
	DevHandle *h = rig.device.handle();
	BaseAPIEx_SerialFPModule adapter;
	FPAPI_SKFSerial api(&adapter);

	unsigned char id[33];
	rig.model.overrideNext(0x7F, okReply(Bytes(31, 1)));
	EXPECT_EQ(api.getUserID(h, nullptr, 0, id), COS_RECEIVE_DATA_INVALID);
	rig.model.overrideNext(0x7F, okReply(Bytes(33, 1)));
	EXPECT_EQ(api.getUserID(h, nullptr, 0, id), COS_BUFFER_TOO_SMALL);

	rig.model.storeFinger(2, kFinger);
	rig.model.storeFinger(5, kFinger + 1);
	size_t count = 0;
	ASSERT_EQ(api.getFPList(h, nullptr, nullptr, &count), COS_OK);
	EXPECT_EQ(count, 2u);
	_COSAPI_FPRecord listed[2] = {};
	COSAPI_InitFPRecord(&listed[0]);
	const unsigned char seed[1] = { 9 };
	COSAPI_InitFPRecord_Data(&listed[1], seed, 1);
	count = 1;
	EXPECT_EQ(api.getFPList(h, nullptr, listed, &count), COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(count, 2u);
	EXPECT_EQ(listed[0].kind, 0);
	count = 2;
	ASSERT_EQ(api.getFPList(h, nullptr, listed, &count), COS_OK);
	EXPECT_EQ(listed[0].kind, COSAPI_FPDATA_INDEX);
	EXPECT_EQ(listed[0].index, 2u);
	EXPECT_EQ(listed[1].kind, COSAPI_FPDATA_INDEX);
	EXPECT_EQ(listed[1].index, 5u);

	/* A state F8 comes back with its match list; the entries' values are
	 * not written. */
	ASSERT_EQ(api.verifyFP(h, nullptr, static_cast<const _COSAPI_VerifyFPMessage *>(nullptr)), COS_OK);
	Results results(2);
	results.get()[0].value = 77;
	rig.model.overrideNext(0xF5, okReply({ 0xF0 }));
	count = 2;
	EXPECT_EQ(api.getVerifyFPState(h, nullptr, nullptr, results.get().data(), &count), COS_DEV_WAITING);
	EXPECT_EQ(count, 2u);
	rig.model.overrideNext(0xF5, okReply({ 0xF8 }));
	rig.model.overrideNth(0xF5, 2, okReply({ 5 }));
	count = 1;
	EXPECT_EQ(api.getVerifyFPState(h, nullptr, nullptr, results.get().data(), &count),
		  COS_DEV_FP_VERIFY_OK_WITHOUT_AUTH);
	EXPECT_EQ(count, 1u);
	EXPECT_EQ(results.get()[0].record.kind, COSAPI_FPDATA_INDEX);
	EXPECT_EQ(results.get()[0].record.index, 5u);
	EXPECT_EQ(results.get()[0].value, 77u);
	rig.model.overrideNext(0xF5, okReply({ 0xF1 }));
	rig.model.overrideNth(0xF5, 2, okReply({ 2, 5 }));
	count = 1;
	EXPECT_EQ(api.getVerifyFPState(h, nullptr, nullptr, results.get().data(), &count), COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(count, 2u);

	/* Enrolments that end: one new slot, none, two; a state without data. */
	struct Case {
		const char *what;
		std::vector<uint8_t> added;
		bool dataRecord;
		COSRet expected;
	};
	const std::vector<Case> cases = {
		{ "one new slot", { 7 }, false, COS_OK },
		{ "no new slot", {}, false, COS_ARGUMENTBAD },
		{ "no new slot, data record", {}, true, COS_OK },
		{ "two new slots", { 8, 9 }, false, COS_BUFFER_TOO_SMALL },
	};
	Bytes userId(32);
	for (size_t i = 0; i < userId.size(); ++i)
		userId[i] = static_cast<unsigned char>(0xA0 + i);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		ASSERT_EQ(api.enrollFP(h, nullptr, nullptr), COS_OK);
		for (uint8_t slot : c.added)
			rig.model.storeFinger(slot, kFinger);
		rig.model.overrideNext(0xF5, okReply({ 0xE1 }));
		Record record;
		if (c.dataRecord)
			COSAPI_InitFPRecord_Data(&record.get(), seed, 1);
		EXPECT_EQ(api.getEnrollFPState(h, nullptr, nullptr, &record.get()), c.expected);
		if (c.expected == COS_OK && !c.dataRecord) {
			EXPECT_EQ(record.get().kind, COSAPI_FPDATA_INDEX);
			EXPECT_EQ(record.get().index, 7u);
		}
		if (c.dataRecord) {
			EXPECT_EQ(bytesOf(record.get()), userId);
		}
	}
	rig.model.overrideNext(0xF5, okReply());
	Record record;
	EXPECT_EQ(api.getEnrollFPState(h, nullptr, nullptr, &record.get()), COS_RECEIVE_DATA_INVALID);
}

/* The worker variant: the workers read without a time-out of their own,
 * keep asking while the key says an enrolment goes on (a redundant sample)
 * and stop at a failure; a completed enrolment is read with 2000 ms; the
 * verification worker reads the match list after F8 too and makes a
 * failed state reply UNKOWN; the abort is only written. */
TEST(SerialKeys, StateWorkersOfTheSerialKey)
{
	Rig rig(FpModuleSim::Link::Serial);
	ASSERT_NE(rig.device.handle(), nullptr);
	DevHandle *h = rig.device.handle();
	rig.model.setWaitingFirst(false);
	rig.model.setEnrollTouches(1);
	rig.model.present(kFinger);
	BaseAPIEx_SerialFPModule adapter;
	_cosDeviceContext caller{};
	caller.hasTimeout = 1;
	caller.timeout = 250;
	auto poll = [&](FPAPI &api, Record &record) {
		COSRet ret = COS_DEV_WAITING;
		for (size_t i = 0; i < kPatience && stillRunning(ret); ++i) {
			ret = api.getEnrollFPState(h, &caller, nullptr, &record.get());
			std::this_thread::yield();
		}
		return ret;
	};
	{
		FPAPI_SKFAdvSerial api(&adapter);
		rig.model.overrideNext(0xF5, okReply({ 0xE5 }));
		ASSERT_EQ(api.enrollFP(h, &caller, nullptr), COS_OK);
		Record record;
		EXPECT_EQ(poll(api, record), COS_OK);
		EXPECT_EQ(record.get().index, 0u);
		EXPECT_EQ(rig.model.count(0xF5), 2u);
		for (const FpRequest &r : rig.sim.requests()) {
			if (r.body.size() > 1 && r.body[1] == 0xF5) {
				EXPECT_FALSE(r.hasTimeout);
				EXPECT_EQ(r.timeoutMs, 0u);
			}
		}
		/* The list read that found the new finger. */
		EXPECT_EQ(rig.sim.requests().back().body[1], 0xF6);
		EXPECT_EQ(rig.sim.requests().back().timeoutMs, 2000u);
	}
	{
		FPAPI_SKFAdvSerial api(&adapter);
		rig.model.overrideNext(0xF5, okReply({ 0xE2 }));
		ASSERT_EQ(api.enrollFP(h, &caller, nullptr), COS_OK);
		Record record;
		EXPECT_EQ(poll(api, record), COS_DEV_FP_COMMON_ERROR);
	}
	/* Joined on destruction: the worker asked no more after the failure. */
	EXPECT_EQ(rig.model.count(0xF5), 3u);
	{
		FPAPI_SKFAdvSerial api(&adapter);
		rig.model.storeFinger(3, kFinger);
		auto verify = [&](size_t &count, Results &results) {
			COSRet ret = COS_DEV_WAITING;
			for (size_t i = 0; i < kPatience && ret == COS_DEV_WAITING; ++i) {
				count = results.get().size();
				ret = api.getVerifyFPState(h, &caller, nullptr, results.get().data(), &count);
				std::this_thread::yield();
			}
			return ret;
		};
		Results results(2);
		size_t count = 0;
		const size_t lists = rig.model.commands().size();
		rig.model.overrideNext(0xF5, okReply({ 0xF8 }));
		ASSERT_EQ(api.verifyFP(h, &caller, nullptr), COS_OK);
		EXPECT_EQ(verify(count, results), COS_DEV_FP_VERIFY_OK_WITHOUT_AUTH);
		size_t matchLists = 0;
		const auto commands = rig.model.commands();
		for (size_t i = lists; i < commands.size(); ++i)
			matchLists += commands[i].ins == 0xF5 && commands[i].p1 == 0x01;
		EXPECT_EQ(matchLists, 1u);

		rig.model.overrideNext(0xF5, { 0x6A, 0x82 });
		ASSERT_EQ(api.verifyFP(h, &caller, nullptr), COS_OK);
		EXPECT_EQ(verify(count, results), COS_UNKOWN);
	}
	{
		/* With no worker reading, the abort is one write and nothing
		 * else. */
		FPAPI_SKFAdvSerial api(&adapter);
		const size_t transfers = rig.sim.transfers().size();
		ASSERT_EQ(api.abortFP(h, &caller), COS_OK);
		const auto after = rig.sim.transfers();
		ASSERT_EQ(after.size(), transfers + 1);
		EXPECT_EQ(after.back().mode, 1u);
		EXPECT_EQ(after.back().timeoutMs, 1000u);
	}
}

/* The UART key variant with workers: the key sends its state replies on
 * its own after a start; the worker only reads them, writing a trace line
 * of each read's result. A broken reply makes the worker send the abort
 * twice and end the enrolment as cancelled (a verification as UNKOWN). Its
 * own commands travel on the armed channel, the finger list it inherits
 * on the plain one. */
TEST(SerialKeys, UartKeyWorkersReadTheStatesTheKeySends)
{
	CascadeRig rig;
	ASSERT_NE(rig.device.handle(), nullptr);
	DevHandle *h = rig.device.handle();
	const Bytes channelKey(16, 0x27), channelIv(16, 0x72);
	rig.sim.setChannelKey(channelKey, channelIv);
	rig.adapter.getChannelCryptParam().setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC,
						       channelKey.data(), channelKey.size(),
						       channelIv.data(), channelIv.size());
	rig.adapter.setActiveCryptParam(&rig.adapter.getChannelCryptParam());

	/* What the key sends after the next start instead of a state query's
	 * answer. */
	std::vector<FpReply> afterStart;
	rig.sim.setHandler([&](const FpRequest &request) {
		FpReply reply;
		reply.body = rig.model.answer(request.body);
		if (request.body.size() > 1 && (request.body[1] == 0xF1 || request.body[1] == 0xF2))
			reply.then = afterStart;
		return reply;
	});
	auto state = [](uint8_t byte) {
		FpReply r;
		r.body = okReply({ byte });
		return r;
	};
	rig.model.present(kFinger);
	rig.model.setEnrollTouches(1);
	rig.model.storeFinger(6, kFinger);

	testing::internal::CaptureStdout();
	{
		FPAPI_SKFAdvUartUKey api(&rig.adapter);
		afterStart = { state(0xE4), state(0xE1) };
		rig.model.storeFinger(2, kFinger);
		ASSERT_EQ(api.enrollFP(h, nullptr, nullptr), COS_OK);
		rig.model.storeFinger(3, kFinger);
		Record record;
		COSRet ret = COS_DEV_WAITING;
		for (size_t i = 0; i < kPatience && stillRunning(ret); ++i) {
			ret = api.getEnrollFPState(h, nullptr, nullptr, &record.get());
			std::this_thread::yield();
		}
		EXPECT_EQ(ret, COS_OK);
		EXPECT_EQ(record.get().index, 3u);
	}
	const std::string trace = testing::internal::GetCapturedStdout();
	EXPECT_EQ(trace, "in command return 0x0\nin command return 0x0\n");
	EXPECT_EQ(rig.model.count(0xF5), 0u);
	for (const FpRequest &r : rig.sim.requests()) {
		ASSERT_GT(r.body.size(), 1u);
		EXPECT_EQ(r.encrypted, r.body[1] == 0xF1) << std::hex << int(r.body[1]);
	}

	{
		FPAPI_SKFAdvUartUKey api(&rig.adapter);
		afterStart = { FpReply::rawBytes({ 0x01, 0x02, 0x03 }) };
		testing::internal::CaptureStdout();
		ASSERT_EQ(api.enrollFP(h, nullptr, nullptr), COS_OK);
		Record record;
		COSRet ret = COS_DEV_WAITING;
		for (size_t i = 0; i < kPatience && stillRunning(ret); ++i) {
			ret = api.getEnrollFPState(h, nullptr, nullptr, &record.get());
			std::this_thread::yield();
		}
		EXPECT_EQ(ret, COS_DEV_OP_CANCEL);
		EXPECT_EQ(rig.model.count(0xF4), 2u);
		EXPECT_EQ(testing::internal::GetCapturedStdout(), "in command return 0x8000000f\n");
	}
	rig.adapter.setActiveCryptParam(nullptr);
}

TEST(SerialKeys, UartKeyVerificationWorkerOnABrokenReply)
{
	CascadeRig rig;
	ASSERT_NE(rig.device.handle(), nullptr);
	DevHandle *h = rig.device.handle();
	rig.sim.setHandler([&](const FpRequest &request) {
		FpReply reply;
		reply.body = rig.model.answer(request.body);
		if (request.body.size() > 1 && request.body[1] == 0xF2)
			reply.then = { FpReply::rawBytes({ 0x01, 0x02, 0x03 }) };
		return reply;
	});
	testing::internal::CaptureStdout();
	{
		FPAPI_SKFAdvUartUKey api(&rig.adapter);
		ASSERT_EQ(api.verifyFP(h, nullptr, nullptr), COS_OK);
		Results results(2);
		size_t count = 0;
		COSRet ret = COS_DEV_WAITING;
		for (size_t i = 0; i < kPatience && ret == COS_DEV_WAITING; ++i) {
			count = results.get().size();
			ret = api.getVerifyFPState(h, nullptr, nullptr, results.get().data(), &count);
			std::this_thread::yield();
		}
		EXPECT_EQ(ret, COS_UNKOWN);
	}
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(rig.model.count(0xF4), 2u);
}

TEST(SerialKeys, PlainSerialKey)
{
	Rig rig(FpModuleSim::Link::Serial);
	ASSERT_NE(rig.device.handle(), nullptr);
	BaseAPIEx_SerialFPModule adapter;
	FPAPI_SKFSerial api(&adapter);
	enrolAndVerify(api, rig.device.handle(), rig.model, false);
	EXPECT_TRUE(rig.sim.protocolErrors().empty());
}

TEST(SerialKeys, SerialKeyWithStateWorkers)
{
	Rig rig(FpModuleSim::Link::Serial);
	ASSERT_NE(rig.device.handle(), nullptr);
	rig.model.setWaitingFirst(false);
	BaseAPIEx_SerialFPModule adapter;
	{
		FPAPI_SKFAdvSerial api(&adapter);
		enrolAndVerify(api, rig.device.handle(), rig.model, true);
	}
	EXPECT_TRUE(rig.sim.protocolErrors().empty());
}

TEST(SerialKeys, UartKeyInCascadeChunks)
{
	CascadeRig rig;
	ASSERT_NE(rig.device.handle(), nullptr);
	FPAPI_SKFUartUKey api(&rig.adapter);
	enrolAndVerify(api, rig.device.handle(), rig.model, false);
	EXPECT_TRUE(rig.sim.protocolErrors().empty());
}

TEST(SerialKeys, UartKeyRetriesAFailedStateQuery)
{
	CascadeRig rig;
	ASSERT_NE(rig.device.handle(), nullptr);
	FPAPI_SKFUartUKey api(&rig.adapter);
	rig.model.present(kFinger);
	ASSERT_EQ(api.verifyFP(rig.device.handle(), nullptr, nullptr), COS_OK);

	/* The first state query's answer is refused by the key (6A82): the
	 * query goes out again, after a 100 ms pause, and its answer counts. */
	rig.model.overrideNext(0xF5, { 0x6A, 0x82 });
	const size_t sleepsBefore = rig.clock.sleeps().size();
	Results results(2);
	size_t count = results.get().size();
	EXPECT_EQ(api.getVerifyFPState(rig.device.handle(), nullptr, nullptr, results.get().data(),
				       &count),
		  COS_DEV_WAITING);
	EXPECT_EQ(rig.model.count(0xF5), 2u);
	const auto sleeps = rig.clock.sleeps();
	ASSERT_GT(sleeps.size(), sleepsBefore);
	EXPECT_EQ(sleeps[sleepsBefore], 100000u);

	/* The enrolment state query is sent once more at once, no pause. */
	Record record;
	ASSERT_EQ(api.enrollFP(rig.device.handle(), nullptr, nullptr), COS_OK);
	rig.model.overrideNext(0xF5, { 0x6A, 0x82 });
	const size_t queriesBefore = rig.model.count(0xF5);
	const size_t sleepsBeforeEnrol = rig.clock.sleeps().size();
	EXPECT_EQ(api.getEnrollFPState(rig.device.handle(), nullptr, nullptr, &record.get()),
		  COS_DEV_WAITING);
	EXPECT_EQ(rig.model.count(0xF5), queriesBefore + 2);
	EXPECT_EQ(rig.clock.sleeps().size(), sleepsBeforeEnrol);

	/* Both tries fail: the second failure is returned, each one followed
	 * by its pause; the enrolment state query likewise gives up after
	 * its second try. */
	ASSERT_EQ(api.verifyFP(rig.device.handle(), nullptr, nullptr), COS_OK);
	rig.model.overrideNext(0xF5, { 0x6A, 0x82 });
	rig.model.overrideNth(0xF5, 2, { 0x6A, 0x84 });
	const size_t verifyQueries = rig.model.count(0xF5);
	const size_t sleepsBeforeBoth = rig.clock.sleeps().size();
	count = results.get().size();
	EXPECT_EQ(api.getVerifyFPState(rig.device.handle(), nullptr, nullptr, results.get().data(),
				       &count),
		  COS_DEV_STORAGE_FULL);
	EXPECT_EQ(rig.model.count(0xF5), verifyQueries + 2);
	EXPECT_EQ(rig.clock.sleeps().size(), sleepsBeforeBoth + 2);
	ASSERT_EQ(api.enrollFP(rig.device.handle(), nullptr, nullptr), COS_OK);
	rig.model.overrideNext(0xF5, { 0x6A, 0x82 });
	rig.model.overrideNth(0xF5, 2, { 0x6A, 0x84 });
	const size_t enrolQueries = rig.model.count(0xF5);
	EXPECT_EQ(api.getEnrollFPState(rig.device.handle(), nullptr, nullptr, &record.get()),
		  COS_DEV_STORAGE_FULL);
	EXPECT_EQ(rig.model.count(0xF5), enrolQueries + 2);
}

} /* namespace */
