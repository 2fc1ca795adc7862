/*
 * Checks the COSAPI_ C functions that pass a call from a _COSAPIContext to the device, fingerprint
 * or PIN API of its COSInstance. The context carries the device handle, the instance and a device
 * type. forwarders() lists, for each function, the API that should receive it, the operation name
 * that API's recorder should log and the argument values it should see. ThreeRules runs every row
 * against a null context, a context without an instance, a bundle lacking that API and a full
 * bundle. DeviceInformation covers COSAPI_GetDeviceInfo, which also clears and fills the caller's
 * block.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/Factory/COSInstance.h"
#include "FakeBundle.h"

using namespace facade_test;

namespace {

constexpr COSRet kArgumentBad = 0x80000002;
constexpr COSRet kNotSupported = 0x8000000C;

/* A bundle made by hand with the fake device, fingerprint and PIN APIs
 * that are asked for. */
struct Bundle {
	EventLog log;
	FakeDevAPI *dev = nullptr;
	FakeFPAPI *fp = nullptr;
	FakeAuthAPI *auth = nullptr;
	COSInstance *instance = nullptr;

	// The adapter is made first, and each requested API gets its raw pointer before the unique_ptr
	// is moved into parts, so all of them share the one adapter the instance will own.
	Bundle(bool withDev, bool withFP, bool withAuth)
	{
		COSInstanceParts parts;
		auto adapter = std::make_unique<FakeAdapter>(&log);
		if (withDev) {
			dev = new FakeDevAPI(adapter.get(), &log);
			// parts takes ownership; dev stays as a borrowed pointer for reading its recorder.
			parts.devAPI.reset(dev);
		}
		if (withFP) {
			fp = new FakeFPAPI(adapter.get(), &log);
			parts.fpAPI.reset(fp);
		}
		if (withAuth) {
			auth = new FakeAuthAPI(adapter.get(), &log);
			parts.authAPI.reset(auth);
		}
		parts.baseAPI = std::move(adapter);
		// COSInstance takes ownership of every part, so deleting instance in the destructor frees
		// the APIs and the adapter.
		instance = new COSInstance(std::move(parts));
	}
	~Bundle() { delete instance; }

	// Returns the recorder of the API a slot names, or null when the bundle lacks it; every slot
	// other than kDev and kFP maps to the PIN API.
	Recorder *recorderOf(Slot slot)
	{
		switch (slot) {
		case kDev:
			return dev ? &dev->rec : nullptr;
		case kFP:
			return fp ? &fp->rec : nullptr;
		default:
			return auth ? &auth->rec : nullptr;
		}
	}
	// Sums calls over all three APIs, so a test can show that none of them was reached.
	size_t totalCalls() const
	{
		return (dev ? dev->rec.calls.size() : 0) + (fp ? fp->rec.calls.size() : 0) +
		       (auth ? auth->rec.calls.size() : 0);
	}
};

// Progress callback that does nothing; only its address matters, compared against the recorded
// arguments.
void progress(void *, unsigned long)
{
}

using Forward = std::function<COSRet(_COSAPIContext *, _cosDeviceContext *)>;

struct Forwarder {
	const char *name;
	Slot api;
	Forward call;
	const char *op;
	std::vector<uint64_t> args;
};

/* Distinct values and places for every argument, so that each one can be
 * recognised where it arrives. */
struct Arguments {
	unsigned char in[4] = { 1, 2, 3, 4 };
	unsigned char in2[4] = { 5, 6, 7, 8 };
	unsigned char out[8] = {};
	char text[8] = "name";
	char textOut[8] = {};
	// One length serves as the in/out length of every call that takes one, starting at 8.
	size_t length = 8;
	uint64_t u1 = 0, u2 = 0, u3 = 0;
	uint8_t state = 0;
	_COSAPI_FPRecord record{}, record2{};
	_COSAPI_FPRecord records[2] = {};
	_COSAPI_EnrollFPMessage enroll{};
	_COSAPI_VerifyFPMessage verify{};
	_COSAPI_VerifyFPResult results[2] = {};
	_COSAPI_GetFPStatusParam status{};
	_COSAPI_FPSensorParam sensor{};
	_COSAPI_SDCP_Handshake_Host host{};
	// The SDCP out pointers start null; only their addresses are compared.
	_COSAPI_SDCP_Handshake_Device *device = nullptr;
	_COSAPI_SDCP_Reconnect_Host rhost{};
	_COSAPI_SDCP_Reconnect_Device *rdevice = nullptr;
	_COSAPI_DATA_BLOB blob{};
	_COSAPI_DATA_BLOB *blobOut = nullptr, *blobOut2 = nullptr;
	// A non-null user pointer distinct from every buffer, so it can be told apart where it
	// arrives.
	void *user = &u3;
};

// Returns one row per forwarded function; the lambdas capture a by reference, so each pointer in a
// row's args names the same object the call passes.
std::vector<Forwarder> forwarders(Arguments &a)
{
	// The callback as the plain pointer the recorder stores, for comparison with recorded
	// arguments.
	auto *cb = reinterpret_cast<void *>(&progress);
	// A row's args are what the API must receive, which differ from the caller's values where the
	// forwarder adjusts them: UpdateCOS and ToLoader gain a trailing 1, ToLoader_V2 gains 3, the
	// plain status getters pass a null status under the same op as their Ex forms, and
	// SetCertProtect passes any non-zero value as 1.
	return {
		{ "FormatDevice", kDev,
		  [&](auto c, auto d) { return COSAPI_FormatDevice(c, d, 0x7E, a.in, 4); },
		  "formatDevice", argsOf(0x7E, a.in, 4) },
		{ "SignWithSM2", kDev,
		  [&](auto c, auto d) { return COSAPI_SignWithSM2(c, d, a.in, 3, a.out, &a.length); },
		  "signWithSM2", argsOf(a.in, 3, a.out, &a.length) },
		{ "SetCommCryptKey", kDev,
		  [&](auto c, auto d) { return COSAPI_SetCommCryptKey(c, d, a.in, 16); },
		  "setCommCryptKey", argsOf(a.in, 16) },
		{ "ImportCommCryptKey", kDev,
		  [&](auto c, auto d) { return COSAPI_ImportCommCryptKey(c, d, a.in2, 32); },
		  "importCommCryptKey", argsOf(a.in2, 32) },
		{ "SwitchSerialParameter", kDev,
		  [&](auto c, auto d) { return COSAPI_SwitchSerialParameter(c, d, 115200, 1, 3, 2, 1); },
		  "switchSerialParameter", argsOf(115200, 1, 3, 2, 1) },
		{ "SendCommand", kDev,
		  [&](auto c, auto d) {
			  return COSAPI_SendCommand(c, d, a.in, 4, a.out, &a.length);
		  },
		  "sendCommand", argsOf(a.in, 4, a.out, &a.length) },
		{ "SendCommandEx", kDev,
		  [&](auto c, auto d) {
			  // The expected arguments show COSAPI_CMDSET_LOCKPACKET arriving as 4.
			  return COSAPI_SendCommandEx(c, d, COSAPI_CMDSET_LOCKPACKET, a.in, 2, a.out,
						      &a.length);
		  },
		  "sendCommandEx", argsOf(4, a.in, 2, a.out, &a.length) },
		{ "Shuffle", kDev, [&](auto c, auto d) { return COSAPI_Shuffle(c, d); }, "shuffle", {} },
		{ "SetUSBSelectiveSuspend", kDev,
		  [&](auto c, auto d) { return COSAPI_SetUSBSelectiveSuspend(c, d, 800); },
		  "setUSBSelectiveSuspend", argsOf(800) },
		{ "Control_LED", kDev,
		  [&](auto c, auto d) { return COSAPI_Control_LED(c, d, 0x11, 0x22); }, "controlLED",
		  argsOf(0x11, 0x22) },
		{ "FPModule_UpdateCOS", kDev,
		  [&](auto c, auto d) {
			  // The caller passes the callback and user pointer; the API sees them followed by an
			  // extra 1 the caller never supplied.
			  return COSAPI_FPModule_UpdateCOS(c, d, a.in, 4096, &progress, a.user);
		  },
		  "updateCOS", argsOf(a.in, 4096, cb, a.user, 1) },
		{ "FPModule_ToLoader", kDev,
		  [&](auto c, auto d) { return COSAPI_FPModule_ToLoader(c, d, 0x33, 0x44); },
		  "toLoader", argsOf(0x33, 0x44, 1) },
		{ "FPModule_ToLoader_V2", kDev,
		  [&](auto c, auto d) { return COSAPI_FPModule_ToLoader_V2(c, d, 0, 0); }, "toLoader",
		  argsOf(0, 0, 3) },
		{ "FPModule_DownloadCOS", kDev,
		  [&](auto c, auto d) {
			  // Unlike UpdateCOS, DownloadCOS forwards its four arguments with nothing appended.
			  return COSAPI_FPModule_DownloadCOS(c, d, a.in2, 2048, &progress, a.user);
		  },
		  "downloadCOS", argsOf(a.in2, 2048, cb, a.user) },
		{ "FPModule_ClearCOS", kDev,
		  [&](auto c, auto d) { return COSAPI_FPModule_ClearCOS(c, d); }, "clearCOS", {} },
		{ "FPModule_WriteSN", kDev,
		  [&](auto c, auto d) { return COSAPI_FPModule_WriteSN(c, d, a.in, 4); }, "writeSN",
		  argsOf(a.in, 4) },
		{ "FPModule_GetChallenge", kDev,
		  [&](auto c, auto d) { return COSAPI_FPModule_GetChallenge(c, d, a.out, &a.length); },
		  "getChallenge", argsOf(a.out, &a.length) },
		{ "FPModule_SetDownloadBaseAddress", kDev,
		  [&](auto c, auto d) { return COSAPI_FPModule_SetDownloadBaseAddress(c, d, 0x8004000); },
		  "setBaseAddress", argsOf(0x8004000) },

		{ "InitPIN", kAuth, [&](auto c, auto d) { return COSAPI_InitPIN(c, d, 1, a.in, 4); },
		  "initPIN", argsOf(1, a.in, 4) },
		{ "VerifyPIN", kAuth,
		  [&](auto c, auto d) { return COSAPI_VerifyPIN(c, d, 2, a.in2, 3); }, "verifyPIN",
		  argsOf(2, a.in2, 3) },
		{ "ChangePIN", kAuth,
		  [&](auto c, auto d) { return COSAPI_ChangePIN(c, d, 3, a.in, 4, a.in2, 2); },
		  "changePIN", argsOf(3, a.in, 4, a.in2, 2) },
		{ "GetRetryCount", kAuth,
		  [&](auto c, auto d) { return COSAPI_GetRetryCount(c, d, 4, &a.u1); },
		  "getRetryCount", argsOf(4, &a.u1) },
		{ "GetPINInitState", kAuth,
		  [&](auto c, auto d) { return COSAPI_GetPINInitState(c, d, 5, &a.state); },
		  "getPINInitState", argsOf(5, &a.state) },
		{ "ClearPINState", kAuth, [&](auto c, auto d) { return COSAPI_ClearPINState(c, d, 6); },
		  "clearPINState", argsOf(6) },
		{ "GetPINVerifyState", kAuth,
		  [&](auto c, auto d) { return COSAPI_GetPINVerifyState(c, d, 7, &a.state); },
		  "getPINVerifyState", argsOf(7, &a.state) },

		{ "EnrollFP", kFP, [&](auto c, auto d) { return COSAPI_EnrollFP(c, d, &a.enroll); },
		  "enrollFP", argsOf(&a.enroll) },
		{ "GetEnrollFPStateEx", kFP,
		  [&](auto c, auto d) { return COSAPI_GetEnrollFPStateEx(c, d, &a.status, &a.record); },
		  "getEnrollFPState", argsOf(&a.status, &a.record) },
		{ "GetEnrollFPState", kFP,
		  [&](auto c, auto d) { return COSAPI_GetEnrollFPState(c, d, &a.record); },
		  "getEnrollFPState", argsOf(nullptr, &a.record) },
		{ "VerifyFP", kFP, [&](auto c, auto d) { return COSAPI_VerifyFP(c, d, &a.verify); },
		  "verifyFP", argsOf(&a.verify) },
		{ "GetVerifyFPStateEx", kFP,
		  [&](auto c, auto d) {
			  // The Ex form passes the caller's status; the plain GetVerifyFPState row below
			  // records null in that place.
			  return COSAPI_GetVerifyFPStateEx(c, d, &a.status, a.results, &a.length);
		  },
		  "getVerifyFPState", argsOf(&a.status, a.results, &a.length) },
		{ "GetVerifyFPState", kFP,
		  [&](auto c, auto d) { return COSAPI_GetVerifyFPState(c, d, a.results, &a.length); },
		  "getVerifyFPState", argsOf(nullptr, a.results, &a.length) },
		{ "AbortFP", kFP, [&](auto c, auto d) { return COSAPI_AbortFP(c, d); }, "abortFP", {} },
		{ "CalibrateFP", kFP, [&](auto c, auto d) { return COSAPI_CalibrateFP(c, d); },
		  "calibrateFP", {} },
		{ "GetFPList", kFP,
		  [&](auto c, auto d) { return COSAPI_GetFPList(c, d, a.records, &a.length); },
		  "getFPList", argsOf(a.records, &a.length) },
		{ "GetFPList_BIOS", kFP,
		  [&](auto c, auto d) { return COSAPI_GetFPList_BIOS(c, d, a.records, &a.length); },
		  "getFPListBios", argsOf(a.records, &a.length) },
		{ "DeleteFP", kFP, [&](auto c, auto d) { return COSAPI_DeleteFP(c, d, a.records, 2); },
		  "deleteFP", argsOf(a.records, 2) },
		{ "GetEnrollFPData", kFP,
		  [&](auto c, auto d) { return COSAPI_GetEnrollFPData(c, d, a.out, &a.length); },
		  "getEnrollFPData", argsOf(a.out, &a.length) },
		{ "GetEnrollFPModule", kFP,
		  [&](auto c, auto d) { return COSAPI_GetEnrollFPModule(c, d, a.out, &a.length); },
		  "getEnrollFPModule", argsOf(a.out, &a.length) },
		{ "ImportFPData", kFP,
		  [&](auto c, auto d) { return COSAPI_ImportFPData(c, d, a.in, 4); }, "importFPData",
		  argsOf(a.in, 4) },
		{ "ImportFPModule", kFP,
		  [&](auto c, auto d) { return COSAPI_ImportFPModule(c, d, a.in2, 3); },
		  "importFPModule", argsOf(a.in2, 3) },
		{ "EnrollImage", kFP, [&](auto c, auto d) { return COSAPI_EnrollImage(c, d); },
		  "enrollImage", {} },
		{ "GetSensorImage", kFP,
		  [&](auto c, auto d) { return COSAPI_GetSensorImage(c, d, 9, a.out, &a.length); },
		  "getSensorImage", argsOf(9, a.out, &a.length) },
		{ "WriteFPName", kFP,
		  [&](auto c, auto d) { return COSAPI_WriteFPName(c, d, &a.record, a.text); },
		  "writeFPName", argsOf(&a.record, a.text) },
		{ "ReadFPName", kFP,
		  [&](auto c, auto d) {
			  return COSAPI_ReadFPName(c, d, &a.record, a.textOut, &a.length);
		  },
		  "readFPName", argsOf(&a.record, a.textOut, &a.length) },
		{ "IsFPRecordsEqual", kFP,
		  [&](auto c, auto d) { return COSAPI_IsFPRecordsEqual(c, d, &a.record, &a.record2); },
		  "isFPRecordsEqual", argsOf(&a.record, &a.record2) },
		{ "GetFPVerifyState", kFP,
		  [&](auto c, auto d) { return COSAPI_GetFPVerifyState(c, d, &a.record2, &a.state); },
		  "getFPVerifyState", argsOf(&a.record2, &a.state) },
		{ "SetFPSensorParam", kFP,
		  [&](auto c, auto d) { return COSAPI_SetFPSensorParam(c, d, &a.sensor); },
		  "setFPSensorParam", argsOf(&a.sensor) },
		{ "GetFPSensorParam", kFP,
		  [&](auto c, auto d) { return COSAPI_GetFPSensorParam(c, d, &a.sensor); },
		  "getFPSensorParam", argsOf(&a.sensor) },
		{ "SDCP_GetCertSizes", kFP,
		  [&](auto c, auto d) { return COSAPI_SDCP_GetCertSizes(c, d, &a.u1, &a.u2, &a.u3); },
		  "get_cert_sizes", argsOf(&a.u1, &a.u2, &a.u3) },
		{ "SDCP_ConnectSecure", kFP,
		  [&](auto c, auto d) { return COSAPI_SDCP_ConnectSecure(c, d, &a.host, &a.device); },
		  "connect_secure", argsOf(&a.host, &a.device) },
		{ "SDCP_ReonnectSecure", kFP,
		  [&](auto c, auto d) {
			  // The function name is used as declared; it forwards to the API's reconnect_secure
			  // operation.
			  return COSAPI_SDCP_ReonnectSecure(c, d, &a.rhost, &a.rdevice);
		  },
		  "reconnect_secure", argsOf(&a.rhost, &a.rdevice) },
		{ "SDCP_EnrollBegin", kFP,
		  [&](auto c, auto d) { return COSAPI_SDCP_EnrollBegin(c, d, &a.blobOut); },
		  "enroll_begin", argsOf(&a.blobOut) },
		{ "SDCP_EnrollCommit", kFP,
		  [&](auto c, auto d) { return COSAPI_SDCP_EnrollCommit(c, d, &a.blob); },
		  "enroll_commit", argsOf(&a.blob) },
		{ "SDCP_EnrollDiscard", kFP,
		  [&](auto c, auto d) { return COSAPI_SDCP_EnrollDiscard(c, d); }, "enroll_discard",
		  {} },
		{ "SDCP_IdentifyConfirm", kFP,
		  [&](auto c, auto d) {
			  // Two separate out pointers, so a swap would show as a mismatch.
			  return COSAPI_SDCP_IdentifyConfirm(c, d, &a.blob, &a.blobOut, &a.blobOut2);
		  },
		  "identify_confirm", argsOf(&a.blob, &a.blobOut, &a.blobOut2) },
		{ "SDCP_GetSecureFPList", kFP,
		  [&](auto c, auto d) {
			  // COSAPI_SDCP_FINGER_TYPE2 arrives as 2, ahead of the records and the length.
			  return COSAPI_SDCP_GetSecureFPList(c, d, COSAPI_SDCP_FINGER_TYPE2, a.records,
							     &a.length);
		  },
		  "get_secure_fp_list", argsOf(2, a.records, &a.length) },
		{ "SDCP_SetCertProtect", kFP,
		  [&](auto c, auto d) { return COSAPI_SDCP_SetCertProtect(c, d, 5); },
		  "set_cert_protect", argsOf(1) },
		{ "SDCP_SetCertProtect(0)", kFP,
		  [&](auto c, auto d) { return COSAPI_SDCP_SetCertProtect(c, d, 0); },
		  "set_cert_protect", argsOf(0) },
	};
}

TEST(Forwarders, ThreeRules)
{
	// One Arguments object for all rows, so the addresses in every row's args stay valid
	// throughout the loop.
	Arguments a;
	DevHandle handle{};
	_cosDeviceContext cosContext{};
	// Incremented before each full-bundle call, so each row expects a return value no other row
	// uses.
	COSRet result = 0x80000100;

	for (const Forwarder &f : forwarders(a)) {
		SCOPED_TRACE(f.name);
		/* No connection. */
		EXPECT_EQ(f.call(nullptr, &cosContext), kArgumentBad);

		/* A connection without a bundle. */
		_COSAPIContext bare{ &handle, nullptr, 129 };
		// The third context field is the device type; with a null instance every forwarder answers
		// kNotSupported.
		EXPECT_EQ(f.call(&bare, &cosContext), kNotSupported);

		/* A bundle with the two other interfaces but not this one. */
		Bundle lacking(f.api != kDev, f.api != kFP, f.api != kAuth);
		// lacking has the other two APIs but not this one, so the forwarder must refuse before
		// reaching any of them.
		_COSAPIContext partial{ &handle, lacking.instance, 129 };
		EXPECT_EQ(f.call(&partial, &cosContext), kNotSupported);
		EXPECT_EQ(lacking.totalCalls(), 0u);

		/* One call, its result unchanged, the arguments in order. */
		Bundle full(true, true, true);
		Recorder *rec = full.recorderOf(f.api);
		// The fake returns this value, and the forwarder must hand it back unchanged.
		rec->result = ++result;
		_COSAPIContext context{ &handle, full.instance, 129 };
		EXPECT_EQ(f.call(&context, &cosContext), result);
		ASSERT_EQ(full.totalCalls(), 1u);
		ASSERT_EQ(rec->calls.size(), 1u);
		const Call &call = rec->calls[0];
		EXPECT_EQ(call.op, f.op);
		EXPECT_EQ(call.handle, &handle);
		EXPECT_EQ(call.context, &cosContext);
		// Handle, caller context and arguments must reach the API exactly, under the API's own op
		// name.
		EXPECT_EQ(call.args, f.args);

		/* The caller's context may be null; it goes on as it is. */
		rec->calls.clear();
		// A null device context is forwarded as null, not refused.
		f.call(&context, nullptr);
		ASSERT_EQ(rec->calls.size(), 1u);
		EXPECT_EQ(rec->calls[0].context, nullptr);
	}
}

TEST(Forwarders, DeviceInformation)
{
	DevHandle handle{};
	_COSAPI_DevInfo info;
	_COSAPI_DevInfo zero;
	std::memset(&zero, 0, sizeof(zero));

	// A null context is refused before anything else.
	EXPECT_EQ(COSAPI_GetDeviceInfo(nullptr, nullptr, 0x2, &info), kArgumentBad);
	Bundle full(true, true, true);
	_COSAPIContext context{ &handle, full.instance, 233 };
	// A null info block is refused even with a full bundle.
	EXPECT_EQ(COSAPI_GetDeviceInfo(&context, nullptr, 0x2, nullptr), kArgumentBad);

	/* Flags 0x2 alone: the device API is asked for nothing more, and the
	 * block holds only the device type. */
	full.dev->rec.result = 0x80000123;
	// The 0xAB fill shows that whatever is left afterwards was written during the call.
	std::memset(&info, 0xAB, sizeof(info));
	_cosDeviceContext cosContext{};
	// The device API's failure code comes back unchanged even though the block was still prepared.
	EXPECT_EQ(COSAPI_GetDeviceInfo(&context, &cosContext, 0x2, &info), 0x80000123u);
	ASSERT_EQ(full.dev->rec.calls.size(), 1u);
	EXPECT_EQ(full.dev->rec.calls[0].op, "getDeviceInfo");
	EXPECT_EQ(full.dev->rec.calls[0].handle, &handle);
	EXPECT_EQ(full.dev->rec.calls[0].context, &cosContext);
	// Flag 0x2 is taken out before the call, so the API receives 0 along with the block pointer.
	EXPECT_EQ(full.dev->rec.calls[0].args, argsOf(0, &info));
	_COSAPI_DevInfo expected = zero;
	expected.cosType = 233;
	// The block is all zero except cosType, filled with the context's 233 because 0x2 was asked
	// for.
	EXPECT_EQ(std::memcmp(&info, &expected, sizeof(info)), 0);

	/* Other flags pass through; without 0x2 the type byte stays zero. */
	full.dev->rec.calls.clear();
	std::memset(&info, 0xAB, sizeof(info));
	COSAPI_GetDeviceInfo(&context, nullptr, 0x200008 | 0x2, &info);
	// Only 0x2 is removed from the flags; 0x200008 passes through and cosType is still filled.
	EXPECT_EQ(full.dev->rec.calls[0].args, argsOf(0x200008, &info));
	EXPECT_EQ(info.cosType, 233);
	full.dev->rec.calls.clear();
	std::memset(&info, 0xAB, sizeof(info));
	COSAPI_GetDeviceInfo(&context, nullptr, 0x8000, &info);
	EXPECT_EQ(full.dev->rec.calls[0].args, argsOf(0x8000, &info));
	// With flags 0x8000 the block is cleared but not given a type.
	EXPECT_EQ(std::memcmp(&info, &zero, sizeof(info)), 0);

	/* Without a device API the block is still cleared and typed. */
	Bundle noDev(false, true, true);
	_COSAPIContext partial{ &handle, noDev.instance, 129 };
	std::memset(&info, 0xAB, sizeof(info));
	// With no device API the call returns kNotSupported, yet the block is cleared and given type
	// 129 from this context.
	EXPECT_EQ(COSAPI_GetDeviceInfo(&partial, nullptr, 0x2, &info), kNotSupported);
	expected.cosType = 129;
	EXPECT_EQ(std::memcmp(&info, &expected, sizeof(info)), 0);
	_COSAPIContext bare{ &handle, nullptr, 129 };
	// A context without an instance also gives kNotSupported.
	EXPECT_EQ(COSAPI_GetDeviceInfo(&bare, nullptr, 0, &info), kNotSupported);
}

} /* namespace */
