/*
 * Serial sensor-only module with the same image-module base and serial link as the match-on-host
 * module. Image kind 4 and sensor parameters are switched off, and calibration keeps its own
 * context.
 */
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOSFPModule.h"

#include "COSAPI/FingerprintAPI/ImageModuleLink_Serial.h"

namespace {

FPAPI_ImageModule::Profile profile()
{
	FPAPI_ImageModule::Profile p;
	p.imageKind4 = false;
	p.sensorParams = false;
	p.ownCalibrateContext = true;
	return p;
}

} /* namespace */

FPAPI_SerialMOSFPModule::FPAPI_SerialMOSFPModule(BaseAPIEx_SerialFPModule *transport)
	: FPAPI_ImageModule(std::unique_ptr<ImageModuleLink>(new ImageModuleLink_Serial(transport)), profile())
{
}

FPAPI_SerialMOSFPModule::~FPAPI_SerialMOSFPModule() = default;

