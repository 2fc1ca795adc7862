/* Self-test API of the UART fingerprint modules. Every command goes through
 * the adapter's retrying exchange; the validity check goes only to modules
 * whose feature record offers it, and waits at most 300 ms for each reply
 * attempt whatever the caller's context says. */
#ifndef COSAPI_DEVICEAPI_TESTAPI_SERIALFPMODULE_H
#define COSAPI_DEVICEAPI_TESTAPI_SERIALFPMODULE_H

#include "COSAPI/DeviceAPI/FPModuleTestAPI.h"

class BaseAPIEx_SerialFPModule;

class TestAPI_SerialFPModule : public FPModuleTestAPI
{
public:
	static constexpr uint64_t kDeviceCheckTimeoutMs = 300;

	/* The adapter belongs to the connection. */
	explicit TestAPI_SerialFPModule(BaseAPIEx_SerialFPModule *transport);
	~TestAPI_SerialFPModule() override;
};

#endif
