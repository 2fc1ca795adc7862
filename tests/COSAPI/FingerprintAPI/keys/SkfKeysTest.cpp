/* The SKF-style fingerprint keys through COSAPI_Connect against the key
 * firmware model, one row per transport: the SPI key behind its user device
 * kind, the HID key and the vendor-class USB key on emulated USB. Enrol,
 * verify a presented finger (match) and another (no match), data records
 * that get the user id, list, delete and abort. */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SPIKey.h"
#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "COSAPI/FingerprintAPI/Key/FPAPI_HIDMOSSKFModule.h"
#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFKey.h"
#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFSPIKey.h"
#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFUKey.h"
#include "KeyBeds.h"
#include "KeyRoad.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpUsbEndpoint.h"
#include "sim/hidkey/HidKeySim.h"
#include "sim/hidkey/HidKeyUsbEndpoint.h"
#include "sim/key/FpKeyModel.h"
#include "sim/spikey/EndpointDeviceKind.h"
#include "sim/spikey/SpiKeySim.h"
#include "sim/usb/UsbDeviceDesc.h"
#include "sim/usb/UsbTestbed.h"
#include "support/FakeClock.h"

namespace {

using cosapi::sim::FpKeyModel;
using Bytes = std::vector<unsigned char>;
using namespace keyroad;

// Finger identities the key model is told to present. The tests also present 99, which is never
// enrolled.
constexpr uint32_t kFingerA = 21;
constexpr uint32_t kFingerB = 22;

// Appends the success status word 90 00 to a reply body. For example, sw(Bytes(31, 0x11)) gives 33
// bytes: 31 bytes of payload, then 90 00.
Bytes sw(Bytes data)
{
	data.push_back(0x90);
	data.push_back(0x00);
	return data;
}

// One transport row: a trace label and a factory building a fresh bed, so each row starts from its
// own model.
struct Transport {
	const char *name;
	std::function<std::unique_ptr<Bed>()> make;
};

// Both loop tests walk these rows in order. The short-user-id case checks the HID row by its name.
const std::vector<Transport> kTransports = {
	{ "SPI", [] { return std::make_unique<SpiBed>(); } },
	{ "HID", [] { return std::make_unique<HidBed>(); } },
	{ "vendor-class USB", [] { return std::make_unique<WbfBed>(); } },
};

TEST(SkfKeys, EnrolAndVerifyOnEveryTransport)
{
	// Declared outside the loop, so it outlives every bed built inside it.
	cosapi::test::FakeClock clock;
	for (const Transport &transport : kTransports) {
		SCOPED_TRACE(transport.name);
		std::unique_ptr<Bed> key = transport.make();
		// Emulated-USB beds only connect under umockdev-wrapper. The ASSERT ends the whole test,
		// not just this row.
		if (key->emulatedUsb) {
			ASSERT_TRUE(key->bed->redirected()) << "run under umockdev-wrapper";
		}
		ASSERT_EQ(key->connectResult, COS_OK);

		/* Enrol A into an index record: the new slot. */
		key->model.present(kFingerA);
		Record first;
		std::vector<COSRet> states;
		// enroll collects the states reported along the way. The first must be DEV_WAITING, and
		// the default Record comes back as an index record for slot 0.
		ASSERT_EQ(enroll(key->connection, first.get(), &states), COS_OK);
		EXPECT_EQ(states.front(), COS_DEV_WAITING);
		EXPECT_EQ(first.get().kind, COSAPI_FPDATA_INDEX);
		EXPECT_EQ(first.get().index, 0u);

		/* Enrol B into a data record: the key's user id. */
		key->model.present(kFingerB);
		Record second;
		const unsigned char seed[1] = { 0 };
		// A one-byte seed makes this a data record, so the enrolment hands back the key's 32-byte
		// user id, expected below as A0, A1 … BF (0xA0 + 31 = 0xBF).
		COSAPI_InitFPRecord_Data(&second.get(), seed, 1);
		ASSERT_EQ(enroll(key->connection, second.get()), COS_OK);
		Bytes userId(32);
		for (size_t i = 0; i < userId.size(); ++i)
			userId[i] = static_cast<unsigned char>(0xA0 + i);
		EXPECT_EQ(bytesOf(second.get()), userId);
		EXPECT_EQ(key->model.slots().size(), 2u);

		/* Verify A: slot 0 matched. */
		key->model.present(kFingerA);
		// Room for four results. count returns how many were filled.
		Results results(4);
		size_t count = 0;
		ASSERT_EQ(verify(key->connection, results.get(), count), COS_OK);
		ASSERT_EQ(count, 1u);
		EXPECT_EQ(results.get()[0].record.kind, COSAPI_FPDATA_INDEX);
		EXPECT_EQ(results.get()[0].record.index, 0u);

		/* An unknown finger: the key's failure state. */
		key->model.present(99);
		EXPECT_EQ(verify(key->connection, results.get(), count), COS_DEV_FP_COMMON_ERROR);

		/* List and delete slot 1 (sent as P1 = 2), then all. */
		size_t listed = 0;
		// A null record array asks only for the number of enrolled fingers.
		ASSERT_EQ(COSAPI_GetFPList(key->connection, nullptr, nullptr, &listed), COS_OK);
		EXPECT_EQ(listed, 2u);
		_COSAPI_FPRecord slot;
		COSAPI_InitFPRecord_Index(&slot, 1);
		ASSERT_EQ(COSAPI_DeleteFP(key->connection, nullptr, &slot, 1), COS_OK);
		EXPECT_EQ(key->model.commands().back().p1, 0x02);
		EXPECT_EQ(key->model.slots().size(), 1u);
		// Deleting two records in one call is refused.
		EXPECT_EQ(COSAPI_DeleteFP(key->connection, nullptr, &slot, 2), COS_NOT_SUPPORTED);
		// A null record with a count of 5 clears every slot.
		ASSERT_EQ(COSAPI_DeleteFP(key->connection, nullptr, nullptr, 5), COS_OK);
		EXPECT_TRUE(key->model.slots().empty());

		EXPECT_EQ(COSAPI_CalibrateFP(key->connection, nullptr), COS_NOT_SUPPORTED);
		// Each bed counts protocol violations it saw. A row passes only with none.
		EXPECT_EQ(key->violations(), 0u);
	}
}

TEST(SkfKeys, AbortCancelsAndStatesThatEndWithoutAuthorisation)
{
	cosapi::test::FakeClock clock;
	for (const Transport &transport : kTransports) {
		SCOPED_TRACE(transport.name);
		std::unique_ptr<Bed> key = transport.make();
		if (key->emulatedUsb) {
			ASSERT_TRUE(key->bed->redirected()) << "run under umockdev-wrapper";
		}
		ASSERT_EQ(key->connectResult, COS_OK);

		key->model.present(kFingerA);
		_COSAPI_EnrollFPMessage message;
		COSAPI_InitEnrollFPMessage(&message);
		ASSERT_EQ(COSAPI_EnrollFP(key->connection, nullptr, &message), COS_OK);
		COSAPI_FreeEnrollFPMessage(&message);
		ASSERT_EQ(COSAPI_AbortFP(key->connection, nullptr), COS_OK);
		Record record;
		EXPECT_EQ(COSAPI_GetEnrollFPState(key->connection, nullptr, &record.get()),
			  COS_DEV_OP_CANCEL);

		/* A verification state of F8 comes back with the match list. */
		key->model.storeFinger(4, kFingerA);
		_COSAPI_VerifyFPMessage verifyMessage;
		COSAPI_InitVerifyFPMessage(&verifyMessage);
		ASSERT_EQ(COSAPI_VerifyFP(key->connection, nullptr, &verifyMessage), COS_OK);
		COSAPI_FreeVerifyFPMessage(&verifyMessage);
		// Scripts the key's next F5 reply: state byte F8 followed by the status word.
		key->model.overrideNext(0xF5, { 0xF8, 0x90, 0x00 });
		Results results(2);
		// count goes in as the array's capacity, 2.
		size_t count = results.get().size();
		EXPECT_EQ(COSAPI_GetVerifyFPState(key->connection, nullptr, results.get().data(),
						  &count),
			  COS_DEV_FP_VERIFY_OK_WITHOUT_AUTH);

		/* A state reply without its state byte. */
		key->model.overrideNext(0xF5, { 0x90, 0x00 });
		EXPECT_EQ(COSAPI_GetVerifyFPState(key->connection, nullptr, results.get().data(),
						  &count),
			  COS_RECEIVE_DATA_INVALID);
		/* A user id of 31 bytes. */
		key->model.overrideNext(0x7F, sw(Bytes(31, 0x11)));
		Record data;
		const unsigned char seed[1] = { 0 };
		COSAPI_InitFPRecord_Data(&data.get(), seed, 1);
		size_t one = 1;
		// The reply holds 31 bytes, one short of the 32-byte user id. The HID row rejects it, the
		// other rows accept it.
		EXPECT_EQ(COSAPI_GetFPList(key->connection, nullptr, &data.get(), &one),
			  transport.name == std::string("HID") ? COS_RECEIVE_DATA_INVALID : COS_OK);
	}
}

/* The sensor-only HID key offers the abort (80 F4 00 00, Le 0) and
 * nothing else. */
TEST(SkfKeys, SensorOnlyKeyOnlyAborts)
{
	cosapi::test::FakeClock clock;
	using MosCore = KeyTestCore<BaseAPIEx_HIDKey, FPAPI_HIDMOSSKFModule, MakeHid>;
	// Builds the HID bed with the sensor-only core from MosCore::make in place of the full SKF key
	// core.
	HidBed key(140, &MosCore::make);
	ASSERT_TRUE(key.bed->redirected()) << "run under umockdev-wrapper";
	ASSERT_EQ(key.connectResult, COS_OK);
	ASSERT_EQ(COSAPI_AbortFP(key.connection, nullptr), COS_OK);
	const auto commands = key.model.commands();
	// The abort is the only command sent. The refused calls below send nothing, which is checked
	// again at the end.
	ASSERT_EQ(commands.size(), 1u);
	EXPECT_EQ(commands[0].cla, 0x80);
	EXPECT_EQ(commands[0].ins, 0xF4);
	EXPECT_EQ(commands[0].p1, 0x00);
	EXPECT_EQ(commands[0].p2, 0x00);
	// Le is present with value 0, which differs from a command with no Le at all (nullopt).
	EXPECT_EQ(commands[0].le, std::optional<size_t>(0));
	EXPECT_TRUE(commands[0].data.empty());
	_COSAPI_EnrollFPMessage message;
	COSAPI_InitEnrollFPMessage(&message);
	EXPECT_EQ(COSAPI_EnrollFP(key.connection, nullptr, &message), COS_NOT_SUPPORTED);
	COSAPI_FreeEnrollFPMessage(&message);
	size_t count = 0;
	EXPECT_EQ(COSAPI_GetFPList(key.connection, nullptr, nullptr, &count), COS_NOT_SUPPORTED);
	EXPECT_EQ(COSAPI_DeleteFP(key.connection, nullptr, nullptr, 0), COS_NOT_SUPPORTED);
	EXPECT_EQ(key.model.commands().size(), 1u);
}

} /* namespace */
