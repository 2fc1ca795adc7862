/* The built driver object opened as the service opens it, with a
 * configuration naming the match-on-host type and turning the capture
 * store on. The object keeps its own device library, so its stores use the
 * fixed paths: the private namespace lays a writable layer over /etc. */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "COSAPI/DeviceAPI/WBFModuleFixture.h"
#include "MOHDriverEntry.h"
#include "PrivateDatabase.h"

namespace kvtest {

namespace {

class LoadedMOHEntry : public MOHDriverEntry
{
public:
	LoadedMOHEntry()
	{
		if (!privateLayerOver("/etc") ||
		    !installConfigFile(KVBIO_MOH_DRIVER_CONFIG, KVBIO_DRIVER_CONFIG_TARGET)) {
			ADD_FAILURE() << "cannot put the driver's configuration in place";
			return;
		}
		handle = sharedHandle();
	}

	void prepareModule(cosapi::sim::FpDeviceModel &model) override
	{
		model.setIdentity(devapitest::legacyModule());
	}
	bool matchesOnModule() const override { return false; }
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
	std::string storeRoot() const override { return ""; }

private:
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

std::unique_ptr<MOHDriverEntry> makeMOHDriverEntry()
{
	return std::make_unique<LoadedMOHEntry>();
}

} /* namespace kvtest */
