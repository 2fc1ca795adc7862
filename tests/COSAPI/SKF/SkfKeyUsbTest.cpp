/* The SKF keys on the vendor-class USB transport, through COSAPI_Connect to
 * a simulated key on an emulated USB device: every catalogue row of the
 * USB keys carries the whole key scenario. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "COSAPI/SKF/SkfKeyScenario.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpUsbEndpoint.h"
#include "sim/skf/SkfApduServer.h"
#include "sim/skf/SkfModuleFrontEnd.h"
#include "sim/usb/UsbTestbed.h"
#include "support/FakeClock.h"

namespace {

using cosapi::sim::FpModuleSim;
using cosapi::sim::SkfApduServer;
using cosapi::sim::SkfKeyModel;
using cosapi::sim::SkfModuleFrontEnd;

struct Row {
	_COSAPI_COSTYPE costype;
	uint16_t product; /* one of the row's device kind */
};

constexpr uint8_t kAddress = 5;

class SkfKeyUsb : public ::testing::TestWithParam<Row>
{
};

TEST_P(SkfKeyUsb, CarriesTheKeyScenario)
{
	cosapi::test::FakeClock clock;
	FpModuleSim sim(FpModuleSim::Link::Usb);
	SkfKeyModel model;
	SkfApduServer server(model);
	SkfModuleFrontEnd frontEnd(sim, server);
	cosapi::sim::FpUsbEndpoint endpoint(sim);
	{
		cosapi::sim::UsbTestbed bed;
		ASSERT_TRUE(bed.redirected()) << "run under umockdev-wrapper";
		bed.addDevice(cosapi::sim::UsbDeviceDesc::vendorClass(COSAPI_USB_VID_MAKER,
								       GetParam().product, kAddress),
			      &endpoint);
		skftest::runKeyScenarioOnUsb(GetParam().costype, kAddress, model);
	}
	EXPECT_TRUE(sim.protocolErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, SkfKeyUsb,
			 ::testing::Values(Row{ 169, 0x100B }, Row{ 196, 0x1059 },
					   Row{ 217, 0x100F }, Row{ 220, 0x100E }));

} /* namespace */
