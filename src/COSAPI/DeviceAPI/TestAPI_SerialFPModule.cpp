#include "COSAPI/DeviceAPI/TestAPI_SerialFPModule.h"

#include "COSAPI/DeviceAPI/SerialFPModuleRetryLink.h"

TestAPI_SerialFPModule::TestAPI_SerialFPModule(BaseAPIEx_SerialFPModule *transport)
	: FPModuleTestAPI(nullptr, DeviceCheck{ true, kDeviceCheckTimeoutMs })
{
	/* The retrying exchange reads statuses with the presence object. */
	attachLink(std::make_unique<SerialFPModuleRetryLink>(transport, presence()));
}

TestAPI_SerialFPModule::~TestAPI_SerialFPModule() = default;
