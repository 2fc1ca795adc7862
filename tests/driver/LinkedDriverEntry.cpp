/* The driver linked into the test: its callbacks run over the real device
 * library and a device manager of the test's own, whose configuration is the
 * module's without the JSON file. The module keeps its secure channel: the
 * test hands the device library the module's key. */
#include <gtest/gtest.h>

#include "COSAPI/DeviceAPI/WBFModuleFixture.h"
#include "DriverEntry.h"
#include "FakeFingerApi.h"
#include "devices/CosapiFingerDeviceApi.h"
#include "devices/DeviceManager.h"
#include "kvbio_rudaz.h"

namespace kvtest {

namespace {

using namespace devapitest;

constexpr _COSAPI_COSTYPE kMOCType = 56;

class ModuleSupport : public FakeSupport
{
public:
	ModuleSupport()
	{
		config.cosTypes[0].cosType = kMOCType;
		config.cosTypes[0].syncDeviceRecords = 1;
	}
	COSRet smartCalibrate(FingerDevice &device) override { return device.calibrate(); }
};

class LinkedDriverEntry : public DriverEntry
{
public:
	LinkedDriverEntry() : manager(api, support) { previous = DeviceManager::swapInstance(&manager); }
	~LinkedDriverEntry() override
	{
		DeviceManager::swapInstance(previous);
		FPModuleDevSettings::restoreDefaults();
	}

	void prepareModule(cosapi::sim::FpDeviceModel &model) override
	{
		model.setIdentity(channelModule());
		FPModuleDevSettings::install(settingsFor(model));
	}
	bool matchesOnModule() const override { return true; }
	const char *section() const override { return support.config.deviceName.c_str(); }
	ConfigureFn configure() override { return &ops_configure; }

private:
	CosapiFingerDeviceApi api;
	ModuleSupport support;
	DeviceManager manager;
	DeviceManager *previous = nullptr;
};

} /* namespace */

std::unique_ptr<DriverEntry> makeDriverEntry()
{
	return std::make_unique<LinkedDriverEntry>();
}

} /* namespace kvtest */
