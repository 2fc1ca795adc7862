/*
 * The constructor only hands the borrowed transport to the polled wrapper.
 */
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCAdvFPModule.h"

FPAPI_WBFMOCAdvFPModule::FPAPI_WBFMOCAdvFPModule(BaseAPIEx_WBFKey *transport)
    : MOCPolledFPModule(transport)
{
}

FPAPI_WBFMOCAdvFPModule::~FPAPI_WBFMOCAdvFPModule() = default;
