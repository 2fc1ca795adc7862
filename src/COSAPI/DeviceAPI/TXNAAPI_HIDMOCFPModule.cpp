/*
 * Builds the TXNA per-finger API over a new HIDModuleLink wrapping the given HID transport.
 */
#include "COSAPI/DeviceAPI/TXNAAPI_HIDMOCFPModule.h"

#include "COSAPI/DeviceAPI/FPModuleAdapterLink.h"

TXNAAPI_HIDMOCFPModule::TXNAAPI_HIDMOCFPModule(BaseAPIEx_HIDKey *transport)
	: FPModuleTXNAAPI(std::make_unique<HIDModuleLink>(transport))
{
}

TXNAAPI_HIDMOCFPModule::~TXNAAPI_HIDMOCFPModule() = default;
