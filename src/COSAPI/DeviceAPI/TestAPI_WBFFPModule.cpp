/*
 * Self-test API over a new WBFModuleLink; DeviceCheck true sends the validity check only where
 * offered.
 */
#include "COSAPI/DeviceAPI/TestAPI_WBFFPModule.h"

#include "COSAPI/DeviceAPI/FPModuleAdapterLink.h"

TestAPI_WBFFPModule::TestAPI_WBFFPModule(BaseAPIEx_WBFKey *transport)
	: FPModuleTestAPI(std::make_unique<WBFModuleLink>(transport), DeviceCheck{ true, 0 })
{
}

TestAPI_WBFFPModule::~TestAPI_WBFFPModule() = default;
