/* The driver's shared object as the framework's service loads it: dlopen
 * with every reference bound at once, ops_configure found by name, nothing of
 * the device library visible from outside. */
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

class DriverLibrary : public ::testing::Test
{
protected:
	void SetUp() override
	{
		handle = dlopen(KVBIO_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
		ASSERT_NE(handle, nullptr) << dlerror();
	}
	void TearDown() override
	{
		if (handle) {
			EXPECT_EQ(dlclose(handle), 0);
		}
	}
	void *handle = nullptr;
};

TEST_F(DriverLibrary, LoadsWithEveryReferenceBound)
{
	EXPECT_NE(dlsym(handle, "ops_configure"), nullptr);
}

TEST_F(DriverLibrary, KeepsTheDeviceLibraryAndCallbacksInside)
{
	const char *hidden[] = { "COSAPI_EnumDevice", "COSAPI_Connect", "DeviceIo_SendCmd_Ex",
				 "CommUtil_RecLog", "ops_open", "ops_enroll", "ops_driver_init" };
	for (const char *name : hidden)
		EXPECT_EQ(dlsym(handle, name), nullptr) << name;
}

} /* namespace */
