/*
 * Self-test API over a new HalboModuleLink; DeviceCheck false sends the validity check to every
 * module.
 */
#include "COSAPI/DeviceAPI/TestAPI_HalboModule.h"

#include "COSAPI/DeviceAPI/FPModuleAdapterLink.h"

TestAPI_HalboModule::TestAPI_HalboModule(BaseAPIEx_HalboModule *transport)
	: FPModuleTestAPI(std::make_unique<HalboModuleLink>(transport), DeviceCheck{ false, 0 })
{
}

TestAPI_HalboModule::~TestAPI_HalboModule() = default;
