/*
 * Builds the TXNA per-finger API over a new WBFModuleLink wrapping the given vendor-class USB
 * transport.
 */
#include "COSAPI/DeviceAPI/TXNAAPI_WBFMOH160FPModule.h"

#include "COSAPI/DeviceAPI/FPModuleAdapterLink.h"

TXNAAPI_WBFMOH160FPModule::TXNAAPI_WBFMOH160FPModule(BaseAPIEx_WBFKey *transport)
	: FPModuleTXNAAPI(std::make_unique<WBFModuleLink>(transport))
{
}

TXNAAPI_WBFMOH160FPModule::~TXNAAPI_WBFMOH160FPModule() = default;
