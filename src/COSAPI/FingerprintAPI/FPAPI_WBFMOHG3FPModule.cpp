/*
 * Builds the G3 match-on-host module over vendor-class USB. FPAPI_MOHG3Module gets three things:
 * an ImageModuleLink_WBF on the transport, the settings g3Set assembles from the sensor and
 * image-geometry arguments, and what g3DecisionDir returns for dirName.
 */
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOHG3FPModule.h"

#include "COSAPI/FingerprintAPI/ImageModuleLink_WBF.h"

FPAPI_WBFMOHG3FPModule::FPAPI_WBFMOHG3FPModule(BaseAPIEx_WBFKey *transport, const char *dirName,
		uint32_t sensorType, uint64_t enrollSamples, uint64_t rawW, uint64_t rawH,
		uint64_t cropW, uint64_t cropH, uint64_t outW, uint64_t outH, uint8_t rotate,
		uint8_t rescale, uint8_t crop)
	: FPAPI_MOHG3Module(std::unique_ptr<ImageModuleLink>(new ImageModuleLink_WBF(transport)),
			    g3Set(dirName, sensorType, enrollSamples, rawW, rawH, cropW, cropH, outW,
				  outH, rotate, rescale, crop),
			    g3DecisionDir(dirName))
{
}

FPAPI_WBFMOHG3FPModule::~FPAPI_WBFMOHG3FPModule() = default;
