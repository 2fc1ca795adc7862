/* The variants driven through the COSAPI_* functions only, over the real
 * dispatcher, transport and libusb, against emulated vendor-class USB
 * modules with a slot data area: a background-polling module enrols,
 * lists, verifies and deletes by data record; a secure-connection module
 * runs its connect handshake and lists its secure fingers. */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceAPI/WBFModuleFixture.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "FingerprintAPI/MOCRoad.h"
#include "FingerprintAPI/variants/DataModuleFixture.h"
#include "sim/fpmodule/FpUsbEndpoint.h"
#include "sim/usb/UsbTestbed.h"

namespace {

using namespace devapitest;
using moctest::FpFingerModel;
using moctest::Touch;
using varianttest::bytesOf;
using varianttest::dataWanted;
using varianttest::withDataArea;
using Bytes = std::vector<unsigned char>;

// Every COSAPI call in these tests is compared with this, so any status other than success fails
// the check.
constexpr COSRet kOK = COS_OK;
/* Device kind 106 (maker, 0x1055) runs 209 (background polling, data
 * area) and 226 (secure connection). */
constexpr uint16_t kProduct = 0x1055;

// Calls query until pollAgain no longer asks for another try, or until 20 seconds of steady-clock
// time have passed. It returns the last status seen, so a module that never settles yields its
// waiting status rather than success, and the check at the call site fails instead of hanging.
template<class Query>
COSRet nextStatus(Query query)
{
	const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	COSRet ret = COS_DEV_WAITING;
	while (std::chrono::steady_clock::now() < until) {
		ret = query();
		if (!moctest::pollAgain(ret))
			break;
		// Yielding lets other threads run between queries without a fixed sleep.
		std::this_thread::yield();
	}
	return ret;
}

class VariantRoad : public ::testing::Test
{
protected:
	// The device identity and settings are installed before the testbed exists. The device is then
	// added with address 5, which matches the 0005 in the path that connect uses.
	void SetUp() override
	{
		model.setIdentity(channelModule());
		FPModuleDevSettings::install(settingsFor(model));
		bed = std::make_unique<cosapi::sim::UsbTestbed>();
		// Without umockdev redirection libusb would not reach the emulated device; a failed ASSERT
		// in SetUp keeps the test body from running.
		ASSERT_TRUE(bed->redirected()) << "run under umockdev-wrapper";
		bed->addDevice(cosapi::sim::UsbDeviceDesc::vendorClass(COSAPI_USB_VID_MAKER, kProduct, 5),
			       &endpoint);
	}
	// Disconnects only if the test got as far as connecting, and drops the testbed before the
	// default settings come back. Last, it checks that the emulated module saw no protocol error
	// over the whole run.
	void TearDown() override
	{
		if (connection) {
			EXPECT_EQ(COSAPI_DisConnect(connection, nullptr), kOK);
		}
		bed.reset();
		FPModuleDevSettings::restoreDefaults();
		EXPECT_TRUE(sim.protocolErrors().empty());
	}
	// Connects as the given device kind and installs a random 16-byte communication key, where
	// RAND_bytes returns 1 on success. The ASSERTs here leave only this helper, so each test wraps
	// the call in ASSERT_NO_FATAL_FAILURE to stop as well.
	void connect(_COSAPI_COSTYPE costype)
	{
		const _COSAPI_ENUM_ELEMENT e = moctest::element(costype, "0001:0005:00");
		ASSERT_EQ(COSAPI_Connect(&e, nullptr, &connection), kOK);
		unsigned char key[16];
		ASSERT_EQ(RAND_bytes(key, sizeof(key)), 1);
		ASSERT_EQ(COSAPI_SetCommCryptKey(connection, nullptr, key, sizeof(key)), kOK);
	}

	cosapi::test::FakeClock clock;
	// The simulator is declared before the model, the finger model and the endpoint, which are all
	// built on it. Declaration order therefore constructs it first and destroys it last.
	FpModuleSim sim{ FpModuleSim::Link::Usb };
	FpDeviceModel model{ sim };
	FpFingerModel fingers{ sim, &model, withDataArea(true) };
	cosapi::sim::FpUsbEndpoint endpoint{ sim };
	// Held by pointer so it can be created in SetUp after the settings are installed, and
	// destroyed in TearDown before they are restored.
	std::unique_ptr<cosapi::sim::UsbTestbed> bed;
	// Stays null until connect succeeds, which is what TearDown tests.
	_COSAPIContext *connection = nullptr;
};

TEST_F(VariantRoad, BackgroundPollingModuleEnrolsVerifiesAndDeletesByDataRecord)
{
	ASSERT_NO_FATAL_FAILURE(connect(209));
	// The bad image sits between the two good touches of finger 7, and the enrolment must still
	// end in success.
	fingers.touch({ Touch::good(7), Touch::badImage(), Touch::good(7) });
	// The first argument is the slot, which comes back at byte 1 of the 34-byte record data
	// checked below.
	const _COSAPI_EnrollFPMessage enrol = moctest::enrolMessage(3, 2);
	ASSERT_EQ(COSAPI_EnrollFP(connection, nullptr, &enrol), kOK);
	// Starts from dataWanted so that the final state carries the data bytes that bytesOf reads and
	// the later steps compare.
	_COSAPI_FPRecord enrolled = dataWanted();
	EXPECT_EQ(nextStatus([&] { return COSAPI_GetEnrollFPState(connection, nullptr, &enrolled); }),
		  kOK);
	const Bytes named = bytesOf(enrolled);
	ASSERT_EQ(named.size(), 34u);
	EXPECT_EQ(named[1], 3u);

	// Room for two records is offered. The count goes in as 2 and must come back as 1, holding the
	// same data as the enrolled record.
	_COSAPI_FPRecord listed[2] = { dataWanted(), dataWanted() };
	size_t count = 2;
	ASSERT_EQ(COSAPI_GetFPList(connection, nullptr, listed, &count), kOK);
	ASSERT_EQ(count, 1u);
	EXPECT_EQ(bytesOf(listed[0]), named);

	fingers.touch({ Touch::good(7) });
	// Zeroed so that every field other than the kind and the record to match is empty.
	_COSAPI_VerifyFPMessage verify;
	std::memset(&verify, 0, sizeof(verify));
	verify.kind = COSAPI_VERIFY_ONE;
	verify.record = enrolled;
	ASSERT_EQ(COSAPI_VerifyFP(connection, nullptr, &verify), kOK);
	_COSAPI_VerifyFPResult result;
	std::memset(&result, 0, sizeof(result));
	result.record = dataWanted();
	size_t matched = 0;
	EXPECT_EQ(nextStatus([&] {
			  return COSAPI_GetVerifyFPState(connection, nullptr, &result, &matched);
		  }),
		  kOK);
	EXPECT_EQ(matched, 1u);
	EXPECT_EQ(bytesOf(result.record), named);
	EXPECT_EQ(result.value, 500u);

	// Deletes by the enrolled record. A list call with no buffer and a count of 0 then reports how
	// many records remain.
	ASSERT_EQ(COSAPI_DeleteFP(connection, nullptr, &enrolled, 1), kOK);
	count = 0;
	ASSERT_EQ(COSAPI_GetFPList(connection, nullptr, nullptr, &count), kOK);
	EXPECT_EQ(count, 0u);

	// Every record that went through dataWanted is freed, including listed[1], although the list
	// filled only one entry.
	COSAPI_FreeFPRecord(&result.record);
	COSAPI_FreeFPRecord(&listed[0]);
	COSAPI_FreeFPRecord(&listed[1]);
	COSAPI_FreeFPRecord(&enrolled);
}

TEST_F(VariantRoad, SecureModuleConnectsAndListsItsSecureFingers)
{
	ASSERT_NO_FATAL_FAILURE(connect(226));
	// The expectations below read this reply as a one-byte length 2 with its two bytes, then a
	// two-byte length 3 with its three bytes. The resize then appends 322 bytes of 0x5E.
	Bytes reply{ 0x02, 0xAA, 0xBB, 0x00, 0x03, 0x30, 0x31, 0x32 };
	reply.resize(reply.size() + 322, 0x5E);
	// The scripted reply answers command 0xD1 during the secure connect, and its pieces reappear
	// in the device handshake blobs.
	sim.script(0xD1, { FpReply::ok(reply) });
	const Bytes a{ 1, 2, 3 }, b{ 4, 5 };
	_COSAPI_SDCP_Handshake_Host *host = nullptr;
	// The two host inputs are short arbitrary bytes; only what comes back from the device is
	// checked.
	ASSERT_EQ(COSAPI_SDCP_Handshake_Host_New(a.data(), a.size(), b.data(), b.size(), &host), kOK);
	_COSAPI_SDCP_Handshake_Device *device = nullptr;
	ASSERT_EQ(COSAPI_SDCP_ConnectSecure(connection, nullptr, host, &device), kOK);
	ASSERT_NE(device, nullptr);
	EXPECT_EQ(Bytes(device->blob1->data, device->blob1->data + device->blob1->size),
		  (Bytes{ 0xAA, 0xBB }));
	EXPECT_EQ(Bytes(device->blob2->data, device->blob2->data + device->blob2->size),
		  (Bytes{ 0x30, 0x31, 0x32 }));
	EXPECT_EQ(device->blob3->size, 967u);
	EXPECT_EQ(device->blob4->size, 1114u);

	// From this reply to command 0xD7, the list call for both finger kinds must yield two records,
	// with slots 1 and 2.
	sim.script(0xD7, { FpReply::ok(Bytes{ 0x00, 0x02, 0x01 }) });
	_COSAPI_FPRecord records[2];
	std::memset(records, 0, sizeof(records));
	size_t count = 2;
	ASSERT_EQ(COSAPI_SDCP_GetSecureFPList(connection, nullptr, COSAPI_SDCP_FINGER_BOTH, records,
					      &count),
		  kOK);
	ASSERT_EQ(count, 2u);
	EXPECT_EQ(records[0].index, 1u);
	EXPECT_EQ(records[1].index, 2u);
	// Each handshake object is released through its own free call, which takes the address of the
	// pointer.
	COSAPI_SDCP_Handshake_Device_Free(&device);
	COSAPI_SDCP_Handshake_Host_Free(&host);
}

} /* namespace */
