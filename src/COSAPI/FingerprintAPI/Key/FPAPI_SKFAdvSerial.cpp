/*
 * Builds the serial-module SKF key whose workers ask the key for each state reply.
 */
#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFAdvSerial.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"

FPAPI_SKFAdvSerial::FPAPI_SKFAdvSerial(BaseAPIEx_SerialFPModule *transport)
	: SKFKeyWorkerVariant<FPAPI_SKFSerial>(transport, false)
{
}

FPAPI_SKFAdvSerial::~FPAPI_SKFAdvSerial() = default;
