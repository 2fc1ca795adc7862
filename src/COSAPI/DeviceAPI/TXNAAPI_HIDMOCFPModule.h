/* TXNA per-finger data API of the HID match-on-chip TXNA modules. */
#ifndef COSAPI_DEVICEAPI_TXNAAPI_HIDMOCFPMODULE_H
#define COSAPI_DEVICEAPI_TXNAAPI_HIDMOCFPMODULE_H

#include "COSAPI/DeviceAPI/FPModuleTXNAAPI.h"

class BaseAPIEx_HIDKey;

class TXNAAPI_HIDMOCFPModule : public FPModuleTXNAAPI
{
public:
	/* The adapter belongs to the connection. */
	explicit TXNAAPI_HIDMOCFPModule(BaseAPIEx_HIDKey *transport);
	~TXNAAPI_HIDMOCFPModule() override;
};

#endif
