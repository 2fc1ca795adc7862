/* A vendor-class USB match-on-host G3 module (device type 158, the 120 x 25
 * sensor) connected through the factory and driven through the COSAPI_*
 * functions only, over the real dispatcher, transport and libusb against an
 * emulated USB device: enrolment from generated images into a sealed record
 * under a temporary root, verification of the same and another finger,
 * deletion; faults of the module (silence, bad CRC, unplugging). */
#include <gtest/gtest.h>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceAPI/WBFModuleFixture.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "COSAPI/Factory/COSInstance.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOHG3FPModule.h"
#include "MOCRoad.h"
#include "MOHRoad.h"
#include "sim/fpmodule/FpUsbEndpoint.h"
#include "sim/usb/UsbTestbed.h"

namespace {

using namespace devapitest;
using namespace mohtest;
using cosapi::sim::FpDeviceModel;
using cosapi::sim::FpModuleSim;
using cosapi::sim::FpReply;
using cosapi::sim::FpUsbEndpoint;
using cosapi::sim::UsbDeviceDesc;
using cosapi::sim::UsbTestbed;

/* Device kind 94 (maker, 0x1030) runs device type 158: the RE528 set. */
constexpr uint16_t kProduct = 0x1030;
constexpr _COSAPI_COSTYPE kType = 158;

class MOHOverUsb : public ::testing::Test
{
protected:
	void SetUp() override
	{
		model.setIdentity(channelModule());
		FPModuleDevSettings::install(settingsFor(model));
		bed = std::make_unique<UsbTestbed>();
		ASSERT_TRUE(bed->redirected()) << "run under umockdev-wrapper";
		usb = &bed->addDevice(UsbDeviceDesc::vendorClass(COSAPI_USB_VID_MAKER, kProduct, 5),
				      &endpoint);
		const _COSAPI_ENUM_ELEMENT e = moctest::element(kType, "0001:0005:00");
		ASSERT_EQ(COSAPI_Connect(&e, nullptr, &connection), kOK);
		ASSERT_NE(connection->instance->fpAPI(), nullptr);
		ASSERT_EQ(typeid(*connection->instance->fpAPI()), typeid(FPAPI_WBFMOHG3FPModule));
	}
	void TearDown() override
	{
		if (connection) {
			EXPECT_EQ(COSAPI_DisConnect(connection, nullptr), kOK);
		}
		connection = nullptr;
		if (usb) {
			EXPECT_EQ(usb->openClients(), 0u);
		}
		bed.reset();
		FPModuleDevSettings::restoreDefaults();
		EXPECT_TRUE(sim.protocolErrors().empty());
	}

	cosapi::test::FakeClock clock;
	HostRoot root;
	FpModuleSim sim{ FpModuleSim::Link::Usb };
	FpDeviceModel model{ sim };
	FpImageModel images{ sim, &model };
	FpUsbEndpoint endpoint{ sim };
	FpImageSource source{ kSeed, FpImageSource::Sensor::Wide120x25 };
	std::unique_ptr<UsbTestbed> bed;
	cosapi::sim::EmulatedUsbDevice *usb = nullptr;
	_COSAPIContext *connection = nullptr;
};

TEST_F(MOHOverUsb, EnrolVerifyDelete)
{
	enrolVerifyDelete(connection, nullptr, images, source, root,
			  root.path("/etc/kvfingeralg/") + "/RE528/dec_data.bin");
}

TEST_F(MOHOverUsb, ModuleFaultsEndTheOperation)
{
	struct Case {
		const char *what;
		FpReply reply;
	};
	const std::vector<Case> cases = {
		{ "silence", FpReply::silence() },
		{ "bad CRC", [] {
			  FpReply r = FpReply::ok(Bytes(120 * 25, 0x80));
			  r.badCrc = true;
			  return r;
		  }() },
		{ "unplugged", FpReply::drop() },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		const _COSAPI_EnrollFPMessage m = moctest::enrolMessage(1, 0);
		ASSERT_EQ(COSAPI_EnrollFP(connection, nullptr, &m), kOK);
		const size_t aborts = images.aborts();
		/* Every attempt of the transport meets the fault. */
		sim.script(0x21, std::vector<FpReply>(8, c.reply));
		_COSAPI_FPRecord record;
		const COSRet code = COSAPI_GetEnrollFPState(connection, nullptr, &record);
		EXPECT_NE(code, kOK);
		EXPECT_FALSE(moctest::pollAgain(code)) << std::hex << code;
		sim.script(0x21, {});
		EXPECT_EQ(images.aborts(), aborts + 1);
		EXPECT_EQ(COSAPI_GetEnrollFPState(connection, nullptr, &record), COS_DEV_STATE_INVALID);
		EXPECT_FALSE(exists(root.templateFile(1)));
	}
}

TEST_F(MOHOverUsb, ShortImageIsRefused)
{
	const _COSAPI_EnrollFPMessage m = moctest::enrolMessage(1, 0);
	ASSERT_EQ(COSAPI_EnrollFP(connection, nullptr, &m), kOK);
	images.present({ Frame::image(Bytes(120 * 25 - 1, 0x80)) });
	_COSAPI_FPRecord record;
	EXPECT_EQ(COSAPI_GetEnrollFPState(connection, nullptr, &record), COS_RECEIVE_DATA_INVALID);
	EXPECT_EQ(root.captures("enroll"), 0u);
}

} /* namespace */
