/* Self-test API of the mass-storage (Halbo) module; every module is asked
 * the validity check. */
#ifndef COSAPI_DEVICEAPI_TESTAPI_HALBOMODULE_H
#define COSAPI_DEVICEAPI_TESTAPI_HALBOMODULE_H

#include "COSAPI/DeviceAPI/FPModuleTestAPI.h"

class BaseAPIEx_HalboModule;

class TestAPI_HalboModule : public FPModuleTestAPI
{
public:
	/* The adapter belongs to the connection. */
	explicit TestAPI_HalboModule(BaseAPIEx_HalboModule *transport);
	~TestAPI_HalboModule() override;
};

#endif
