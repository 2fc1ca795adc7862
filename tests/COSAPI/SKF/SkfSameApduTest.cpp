/* The command layer's classes differ only in transport: the same calls
 * reach the key as the same APDUs over the vendor-class USB and the SPI key
 * framings. */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "COSAPI/CommandChannel/BaseAPIEx_SPIKey.h"
#include "COSAPI/SKF/SKFAPI_SKFSPIKey.h"
#include "COSAPI/SKF/SkfKeyBench.h"
#include "sim/spikey/SpiKeySim.h"

namespace {

using cosapi::sim::SkfApduServer;
using cosapi::sim::SkfKeyModel;
using skftest::SkfKeyBench;
using Bytes = SkfKeyBench::Bytes;

/* A fixed sequence of calls; the replies do not matter here. */
void calls(SKFAPI &skf, DevHandle *h, void *c)
{
	const Bytes data(40, 0x61);
	size_t n = 0;
	uint32_t bits = 0;
	uint16_t id = 0;
	skf.genECCKeyPair(h, c, 1, 2, 256, nullptr, &n);
	skf.eccSignData(h, c, 1, 2, 1, data.data(), 16, data.data(), 32, &bits, nullptr, &n);
	skf.setSymmKey(h, c, 1, 2, 0x401, data.data(), 16, &id);
	skf.encryptInit(h, c, 1, 2, 3, 0x402, data.data(), 16, 1, 0);
	skf.writeFile(h, c, 1, 8, data.data(), 3, data.data(), data.size());
	skf.digestInit(h, c, 1, 256, data.data(), 32, data.data(), 8);
	skf.RSAVerify(h, c, 1, 2, 256, data.data(), 36, data.data(), 20, data.data(), 32);
}

TEST(SkfSameApdus, UsbAndSpiKeysSendTheSameBytes)
{
	SkfKeyBench usb;
	calls(usb.skf, usb.h(), usb.c());
	const auto viaUsb = usb.server.received();

	cosapi::test::FakeClock clock;
	SkfKeyModel model;
	SkfApduServer server(model);
	cosapi::sim::SpiKeySim spi(
		[&server](const SkfApduServer::Bytes &apdu) { return server.handle(apdu); });
	cosapi::sim::FpSimDevice device(spi);
	ASSERT_NE(device.handle(), nullptr);
	BaseAPIEx_SPIKey adapter;
	SKFAPI_SKFSPIKey skf(&adapter);
	_cosDeviceContext context;
	std::memset(&context, 0, sizeof(context));
	calls(skf, device.handle(), &context);

	ASSERT_EQ(viaUsb.size(), 7u);
	EXPECT_EQ(server.received(), viaUsb);
}

} /* namespace */
