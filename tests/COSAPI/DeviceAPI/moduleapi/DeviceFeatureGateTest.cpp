/* The device-validity check behind the feature record a device API attaches
 * when the connection opens: a module whose firmware offers the check is
 * asked, an older one is not; the mass-storage module is always asked. */
#include "ModuleRigs.h"

namespace moduleapitest {
namespace {

struct GateCase {
	Transport transport;
	bool newFirmware;
	bool asked;
};

std::string gateName(const ::testing::TestParamInfo<GateCase> &info)
{
	return transportName(info.param.transport) + (info.param.newFirmware ? "New" : "Old");
}

class DeviceFeatureGate : public ::testing::TestWithParam<GateCase>
{
protected:
	void TearDown() override { FPModuleDevSettings::restoreDefaults(); }
	cosapi::test::FakeClock clock;
};

TEST_P(DeviceFeatureGate, CheckGoesOnlyToModulesThatOfferIt)
{
	const GateCase &c = GetParam();
	auto rig = makeRig(c.transport);
	ASSERT_NE(rig->handle(), nullptr);
	cosapi::sim::FpDeviceModel model(rig->sim());
	model.setIdentity(c.newFirmware ? devapitest::channelModule() : devapitest::legacyModule());
	FPModuleDevSettings::install(devapitest::settingsFor(model));

	auto device = rig->deviceAPI();
	ASSERT_EQ(rig->start(*device), COS_OK);
	auto test = rig->testAPI();
	rig->sim().script(0x08, { FpReply::ok() });

	const size_t m = rig->mark();
	EXPECT_EQ(test->checkDeviceValid(rig->handle(), nullptr), COS_OK);
	const auto sent = rig->requestsSince(m);
	if (c.asked) {
		ASSERT_EQ(sent.size(), 1u);
		EXPECT_EQ(sent[0].body, Bytes{ 0x08 });
	} else {
		EXPECT_TRUE(sent.empty());
	}
}

INSTANTIATE_TEST_SUITE_P(
	Modules, DeviceFeatureGate,
	::testing::Values(GateCase{ Transport::Wbf, true, true }, GateCase{ Transport::Wbf, false, false },
			  GateCase{ Transport::Hid, true, true }, GateCase{ Transport::Hid, false, false },
			  GateCase{ Transport::Serial, true, true },
			  GateCase{ Transport::Serial, false, false },
			  GateCase{ Transport::Halbo, false, true }),
	gateName);

} /* namespace */
} /* namespace moduleapitest */
