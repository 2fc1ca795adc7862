/* The SKF command layer of the UART USB keys, through COSAPI_Connect to a
 * simulated key on an emulated vendor-class USB device, the adapter in
 * cascade mode: both catalogue rows carry the whole key scenario. */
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

constexpr uint8_t kAddress = 5;
/* The wireless-key device kind's product. */
constexpr uint16_t kProduct = 0x100D;

class SkfKeyUartUsb : public ::testing::TestWithParam<_COSAPI_COSTYPE>
{
};

TEST_P(SkfKeyUartUsb, CarriesTheKeyScenario)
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
		bed.addDevice(cosapi::sim::UsbDeviceDesc::vendorClass(COSAPI_USB_VID_MAKER, kProduct,
								       kAddress),
			      &endpoint);
		skftest::runKeyScenarioOnUsb(GetParam(), kAddress, model);
	}
	EXPECT_TRUE(sim.protocolErrors().empty());
	/* Cascade mode: a request longer than one chunk's 53 bytes goes out in
	 * several tagged chunks. */
	size_t split = 0;
	for (const auto &request : sim.requests()) {
		if (request.body.size() > 53) {
			EXPECT_GT(request.chunks, 1u) << request.body.size();
			++split;
		}
	}
	EXPECT_GT(split, 0u);
}

INSTANTIATE_TEST_SUITE_P(Rows, SkfKeyUartUsb, ::testing::Values(193, 218));

} /* namespace */
