#include "COSAPI/FingerprintAPI/FPAPI_WBFMOHG3FPModule.h"

#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "COSAPI/FingerprintAPI/ImageModuleLink_WBF.h"

namespace {

MOHSensorSet makeSet(const char *dirName, uint32_t sensorType, uint64_t enrollSamples,
		     uint64_t rawW, uint64_t rawH, uint64_t cropW, uint64_t cropH, uint64_t outW,
		     uint64_t outH, uint8_t rotate, uint8_t rescale, uint8_t crop)
{
	MOHSensorSet s;
	s.dirName = dirName ? dirName : "";
	s.sensorType = sensorType;
	s.enrollSamples = enrollSamples;
	s.rawW = rawW;
	s.rawH = rawH;
	s.cropW = cropW;
	s.cropH = cropH;
	s.outW = outW;
	s.outH = outH;
	s.rotate = rotate != 0;
	s.rescale = rescale != 0;
	s.crop = crop != 0;
	return s;
}

/* "%s/%s/" of the algorithm directory and the sensor name. */
std::string decisionDir(const char *dirName)
{
	return cosapi::seam::sysPath("/etc/kvfingeralg/") + "/" + (dirName ? dirName : "") + "/";
}

} /* namespace */

FPAPI_WBFMOHG3FPModule::FPAPI_WBFMOHG3FPModule(BaseAPIEx_WBFKey *transport, const char *dirName,
		uint32_t sensorType, uint64_t enrollSamples, uint64_t rawW, uint64_t rawH,
		uint64_t cropW, uint64_t cropH, uint64_t outW, uint64_t outH, uint8_t rotate,
		uint8_t rescale, uint8_t crop)
	: FPAPI_MOHG3Module(std::unique_ptr<ImageModuleLink>(new ImageModuleLink_WBF(transport)),
			    makeSet(dirName, sensorType, enrollSamples, rawW, rawH, cropW, cropH, outW,
				    outH, rotate, rescale, crop),
			    decisionDir(dirName))
{
}

FPAPI_WBFMOHG3FPModule::~FPAPI_WBFMOHG3FPModule() = default;
