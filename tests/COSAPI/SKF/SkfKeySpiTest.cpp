/* The SKF key on the SPI key transport, through COSAPI_Connect to a
 * simulated key behind the SPI key's device kind, carries the whole key
 * scenario (its framing carries APDUs only, so no firmware text). */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "COSAPI/COSAPI.h"
#include "COSAPI/SKF/SKFKeySettings.h"
#include "COSAPI/SKF/SkfKeyScenario.h"
#include "sim/skf/SkfApduServer.h"
#include "sim/spikey/EndpointDeviceKind.h"
#include "sim/spikey/SpiKeySim.h"
#include "support/FakeClock.h"

namespace {

using cosapi::sim::SkfApduServer;
using cosapi::sim::SkfKeyModel;

constexpr uint32_t kSpiKeyKind = 119;

TEST(SkfKeySpi, CarriesTheKeyScenario)
{
	cosapi::test::FakeClock clock;
	SkfKeyModel::Settings settings;
	const SKFKeySettings product = SKFKeySettings::current();
	settings.clearCosGuard.assign(product.clearCosGuard.begin(), product.clearCosGuard.end());
	SkfKeyModel model(settings);
	SkfApduServer server(model);
	cosapi::sim::SpiKeySim spi([&server](const SkfApduServer::Bytes &apdu) {
		return server.handle(apdu);
	});
	cosapi::sim::EndpointDeviceKind kind(kSpiKeyKind, "skf-spikey:0", spi);
	ASSERT_EQ(kind.status(), DEVIO_OK);

	_COSAPI_ENUM_ELEMENT e;
	std::memset(&e, 0, sizeof(e));
	e.costype = 210;
	std::snprintf(e.path, sizeof(e.path), "%s", kind.path().c_str());
	_COSAPIContext *connection = nullptr;
	ASSERT_EQ(COSAPI_Connect(&e, nullptr, &connection), COS_OK);
	skftest::runKeyScenario(connection, nullptr, model, false);
	/* Clear-COS with the product's guard block empties the key. */
	model.setLabel({ 'L' });
	EXPECT_EQ(COSAPI_FPModule_ClearCOS(connection, nullptr), COS_OK);
	EXPECT_TRUE(model.label().empty());
	EXPECT_EQ(COSAPI_DisConnect(connection, nullptr), COS_OK);
	EXPECT_EQ(spi.violations(), 0u);
	/* Every read phase is followed by the 200 ms pause of this key type. */
	bool paused = false;
	for (uint64_t us : clock.sleeps())
		paused = paused || us == 200000;
	EXPECT_TRUE(paused);
}

} /* namespace */
