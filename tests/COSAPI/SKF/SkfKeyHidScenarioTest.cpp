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
#include "sim/skf/SkfHidKey.h"
#include "sim/usb/UsbDeviceDesc.h"
#include "sim/usb/UsbTestbed.h"
#include "support/FakeClock.h"

namespace {

using cosapi::sim::HidKeySim;

struct Row {
	_COSAPI_COSTYPE costype;
	uint16_t product; /* one of the row's device kind */
};

constexpr uint8_t kAddress = 5;

class SkfKeyHidScenario : public ::testing::TestWithParam<Row>
{
};

TEST_P(SkfKeyHidScenario, CarriesTheKeyScenario)
{
	cosapi::test::FakeClock clock;
	cosapi::sim::SkfHidKey key;
	const HidKeySim &hid = key.hid;
	{
		cosapi::sim::UsbTestbed bed;
		ASSERT_TRUE(bed.redirected()) << "run under umockdev-wrapper";
		bed.addDevice(cosapi::sim::UsbDeviceDesc::hidClass(COSAPI_USB_VID_MAKER,
								    GetParam().product, kAddress),
			      &key.endpoint);
		skftest::runKeyScenarioOnUsb(GetParam().costype, kAddress, key.model);
	}
	EXPECT_EQ(hid.violations(), 0u);
	EXPECT_TRUE(key.sim.protocolErrors().empty());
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
