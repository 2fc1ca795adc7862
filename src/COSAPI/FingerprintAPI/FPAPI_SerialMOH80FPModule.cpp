/*
 * Builds the serial match-on-host module with a fixed 64 x 80 sensor set and a decision directory
 * of its own. It hands the G3 base an owned serial image link that wraps the borrowed transport.
 */
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOH80FPModule.h"

#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "COSAPI/FingerprintAPI/ImageModuleLink_Serial.h"

namespace {

// Raw frames are 64 wide by 80 high; rotate and rescale turn them into 57 x 46 outputs.
MOHSensorSet fixedSet()
{
	MOHSensorSet s;
	s.dirName = "./RO520/";
	s.sensorType = 19;
	s.enrollSamples = 16;
	s.rawW = 64;
	s.rawH = 80;
	s.outW = 57;
	s.outH = 46;
	s.rotate = true;
	s.rescale = true;
	return s;
}

/* "%s/kvfingeralg/%s/" of the algorithm directory and "./RO520/". */
std::string decisionDir()
{
	return cosapi::seam::sysPath("/etc/kvfingeralg/") + "/kvfingeralg/./RO520//";
}

} /* namespace */

FPAPI_SerialMOH80FPModule::FPAPI_SerialMOH80FPModule(BaseAPIEx_SerialFPModule *transport)
	: FPAPI_MOHG3Module(std::unique_ptr<ImageModuleLink>(new ImageModuleLink_Serial(transport)),
			    fixedSet(), decisionDir())
{
}

FPAPI_SerialMOH80FPModule::~FPAPI_SerialMOH80FPModule() = default;
