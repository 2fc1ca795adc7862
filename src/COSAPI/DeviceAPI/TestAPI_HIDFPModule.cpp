/*
 * Self-test API over a new HIDModuleLink; DeviceCheck true asks the validity check only where
 * offered.
 */
#include "COSAPI/DeviceAPI/TestAPI_HIDFPModule.h"

#include "COSAPI/DeviceAPI/FPModuleAdapterLink.h"

TestAPI_HIDFPModule::TestAPI_HIDFPModule(BaseAPIEx_HIDKey *transport)
	: FPModuleTestAPI(std::make_unique<HIDModuleLink>(transport), DeviceCheck{ true, 0 })
{
}

TestAPI_HIDFPModule::~TestAPI_HIDFPModule() = default;
