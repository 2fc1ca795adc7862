/*
 * The constructor hands the borrowed transport and false to the polled data-area wrapper.
 */
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCDataAdvFPModule.h"

FPAPI_WBFMOCDataAdvFPModule::FPAPI_WBFMOCDataAdvFPModule(BaseAPIEx_WBFKey *transport)
    : MOCPolledFPModule(transport, false)
{
}

FPAPI_WBFMOCDataAdvFPModule::~FPAPI_WBFMOCDataAdvFPModule() = default;
