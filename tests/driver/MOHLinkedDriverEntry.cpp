/* The driver linked into the test over the real device library, with a
 * device manager whose configuration names the match-on-host type and
 * turns the capture store on; the stores live under a temporary system
 * root with their keys made there. */
#include <gtest/gtest.h>

#include "COSAPI/DeviceAPI/WBFModuleFixture.h"
#include "COSAPI/FingerprintAPI/MOHRoad.h"
#include "FakeFingerApi.h"
#include "MOHDriverEntry.h"
#include "devices/CosapiFingerDeviceApi.h"
#include "devices/DeviceManager.h"
#include "kvbio_rudaz.h"

namespace kvtest {

namespace {

using namespace devapitest;

class HostModuleSupport : public FakeSupport
{
public:
	HostModuleSupport()
	{
		config.cosTypes[0].cosType = kMOHType;
		config.cosTypes[0].syncDeviceRecords = 1;
		config.captureImages = true;
	}
	COSRet smartCalibrate(FingerDevice &device) override { return device.calibrate(); }
};

class LinkedMOHEntry : public MOHDriverEntry
{
public:
	LinkedMOHEntry() : manager(api, support) { previous = DeviceManager::swapInstance(&manager); }
	~LinkedMOHEntry() override
	{
		DeviceManager::swapInstance(previous);
		FPModuleDevSettings::restoreDefaults();
	}

	void prepareModule(cosapi::sim::FpDeviceModel &model) override
	{
		model.setIdentity(channelModule());
		FPModuleDevSettings::install(settingsFor(model));
	}
	bool matchesOnModule() const override { return false; }
	const char *section() const override { return support.config.deviceName.c_str(); }
	ConfigureFn configure() override { return &ops_configure; }
	std::string storeRoot() const override { return root.path(""); }

private:
	mohtest::HostRoot root;
	CosapiFingerDeviceApi api;
	HostModuleSupport support;
	DeviceManager manager;
	DeviceManager *previous = nullptr;
};

} /* namespace */

std::unique_ptr<MOHDriverEntry> makeMOHDriverEntry()
{
	return std::make_unique<LinkedMOHEntry>();
}

} /* namespace kvtest */
