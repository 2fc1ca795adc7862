/* Self-test API of the match-on-chip modules attached as USB HID devices;
 * the validity check goes only to modules whose feature record offers it. */
#ifndef COSAPI_DEVICEAPI_TESTAPI_HIDFPMODULE_H
#define COSAPI_DEVICEAPI_TESTAPI_HIDFPMODULE_H

#include "COSAPI/DeviceAPI/FPModuleTestAPI.h"

class BaseAPIEx_HIDKey;

class TestAPI_HIDFPModule : public FPModuleTestAPI
{
public:
	/* The adapter belongs to the connection. */
	explicit TestAPI_HIDFPModule(BaseAPIEx_HIDKey *transport);
	~TestAPI_HIDFPModule() override;
};

#endif
