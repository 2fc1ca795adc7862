/*
 * Builds the polled serial data-area module on a borrowed transport, passing false as the extra
 * flag.
 */
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOCDataAdvFPModule.h"

FPAPI_SerialMOCDataAdvFPModule::FPAPI_SerialMOCDataAdvFPModule(BaseAPIEx_SerialFPModule *transport)
    : MOCPolledFPModule(transport, false)
{
}

FPAPI_SerialMOCDataAdvFPModule::~FPAPI_SerialMOCDataAdvFPModule() = default;
