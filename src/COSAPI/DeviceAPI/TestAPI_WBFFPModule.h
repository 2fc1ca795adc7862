/* Self-test API of the modules on the vendor-class USB (WBF) transport; the
 * validity check goes only to modules whose feature record offers it. */
#ifndef COSAPI_DEVICEAPI_TESTAPI_WBFFPMODULE_H
#define COSAPI_DEVICEAPI_TESTAPI_WBFFPMODULE_H

#include "COSAPI/DeviceAPI/FPModuleTestAPI.h"

class BaseAPIEx_WBFKey;

class TestAPI_WBFFPModule : public FPModuleTestAPI
{
public:
	/* The adapter belongs to the connection. */
	explicit TestAPI_WBFFPModule(BaseAPIEx_WBFKey *transport);
	~TestAPI_WBFFPModule() override;
};

#endif
