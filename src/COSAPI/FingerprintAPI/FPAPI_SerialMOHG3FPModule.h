/* Match-on-host G3 module on the serial (UART) transport. */
#ifndef COSAPI_FINGERPRINTAPI_FPAPI_SERIALMOHG3FPMODULE_H
#define COSAPI_FINGERPRINTAPI_FPAPI_SERIALMOHG3FPMODULE_H

#include <cstdint>

#include "COSAPI/FingerprintAPI/FPAPI_MOHG3Module.h"

class BaseAPIEx_SerialFPModule;

class FPAPI_SerialMOHG3FPModule : public FPAPI_MOHG3Module
{
public:
	/* The sensor name is copied. */
	FPAPI_SerialMOHG3FPModule(BaseAPIEx_SerialFPModule *transport, const char *dirName, uint32_t sensorType,
			uint64_t enrollSamples, uint64_t rawW, uint64_t rawH, uint64_t cropW,
			uint64_t cropH, uint64_t outW, uint64_t outH, uint8_t rotate, uint8_t rescale,
			uint8_t crop);
	~FPAPI_SerialMOHG3FPModule() override;
};

#endif
