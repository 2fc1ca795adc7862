/* The driver as the framework's service loads it: the built shared object
 * opened with every reference bound at once and kept to itself, its only
 * export found by name, and its JSON configuration at the fixed path it
 * reads. The object keeps its own copy of the device library, whose
 * built-in channel key no emulated module can open: the module runs without
 * the secure channel, and so without matching against a record list. */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "COSAPI/DeviceAPI/WBFModuleFixture.h"
#include "DriverEntry.h"
#include "PrivateDatabase.h"

namespace kvtest {

namespace {

class LoadedDriverEntry : public DriverEntry
{
public:
	LoadedDriverEntry()
	{
		if (!installConfigFile(KVBIO_DRIVER_CONFIG, KVBIO_DRIVER_CONFIG_TARGET)) {
			ADD_FAILURE() << "cannot put the driver's configuration in place";
			return;
		}
		handle = sharedHandle();
		if (!handle)
			ADD_FAILURE() << "dlopen " << KVBIO_DRIVER_PATH << " failed";
	}

	void prepareModule(cosapi::sim::FpDeviceModel &model) override
	{
		model.setIdentity(devapitest::legacyModule());
	}
	bool matchesOnModule() const override { return false; }
	/* "device_name" of the installed configuration. */
	const char *section() const override { return "tq38wn"; }
	ConfigureFn configure() override
	{
		if (!handle)
			return nullptr;
		void *symbol = dlsym(handle, "ops_configure");
		if (!symbol)
			ADD_FAILURE() << "ops_configure: " << dlerror();
		return reinterpret_cast<ConfigureFn>(symbol);
	}

private:
	/* Opened once and kept, as the service keeps its drivers for its whole
	 * run: each test starts again from ops_configure on a fresh record. */
	static void *sharedHandle()
	{
		static void *const opened = [] {
			void *h = dlopen(KVBIO_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
			if (!h)
				ADD_FAILURE() << dlerror();
			return h;
		}();
		return opened;
	}

	void *handle = nullptr;
};

} /* namespace */

std::unique_ptr<DriverEntry> makeDriverEntry()
{
	return std::make_unique<LoadedDriverEntry>();
}

} /* namespace kvtest */
