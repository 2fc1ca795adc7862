/* The SKF command layer of the HID keys, through COSAPI_Connect to a
 * simulated key on an emulated HID device: both catalogue rows carry the
 * whole key scenario, and every first report of a command carries the SKF
 * command byte D0. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "COSAPI/SKF/SkfKeyScenario.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/hidkey/HidFpModuleBridge.h"
#include "sim/hidkey/HidKeySim.h"
#include "sim/hidkey/HidKeyUsbEndpoint.h"
#include "sim/skf/SkfApduServer.h"
#include "sim/skf/SkfModuleFrontEnd.h"
#include "sim/usb/UsbDeviceDesc.h"
#include "sim/usb/UsbTestbed.h"
#include "support/FakeClock.h"

namespace {

using cosapi::sim::HidKeySim;
using cosapi::sim::SkfApduServer;
using cosapi::sim::SkfKeyModel;

struct Row {
	_COSAPI_COSTYPE costype;
	uint16_t product; /* one of the row's device kind */
};

constexpr uint8_t kAddress = 5;

HidKeySim::Layout skfLayout()
{
	HidKeySim::Layout layout;
	layout.commandByte = 0xD0;
	return layout;
}

class SkfKeyHidScenario : public ::testing::TestWithParam<Row>
{
};

TEST_P(SkfKeyHidScenario, CarriesTheKeyScenario)
{
	cosapi::test::FakeClock clock;
	HidKeySim hid(skfLayout());
	SkfKeyModel model;
	SkfApduServer server(model);
	cosapi::sim::FpModuleSim sim(cosapi::sim::FpModuleSim::Link::Serial);
	cosapi::sim::SkfModuleFrontEnd frontEnd(sim, server);
	cosapi::sim::HidFpModuleBridge bridge(hid, sim);
	cosapi::sim::HidKeyUsbEndpoint endpoint(hid);
	{
		cosapi::sim::UsbTestbed bed;
		ASSERT_TRUE(bed.redirected()) << "run under umockdev-wrapper";
		bed.addDevice(cosapi::sim::UsbDeviceDesc::hidClass(COSAPI_USB_VID_MAKER,
								    GetParam().product, kAddress),
			      &endpoint);
		skftest::runKeyScenarioOnUsb(GetParam().costype, kAddress, model);
	}
	EXPECT_EQ(hid.violations(), 0u);
	EXPECT_TRUE(sim.protocolErrors().empty());
	/* The first report of every request: "KRVN", then the SKF byte. */
	size_t firsts = 0;
	for (const auto &report : hid.writtenReports()) {
		ASSERT_GE(report.size(), 5u);
		if (report[4] == 0xD0)
			++firsts;
	}
	EXPECT_EQ(firsts, hid.requests().size());
}

INSTANTIATE_TEST_SUITE_P(Rows, SkfKeyHidScenario,
			 ::testing::Values(Row{ 9, 0x0009 }, Row{ 140, 0x100C }));

} /* namespace */
