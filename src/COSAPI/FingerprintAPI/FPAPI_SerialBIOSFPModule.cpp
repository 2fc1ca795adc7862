/*
 * Builds an image module over a serial link with a profile that turns off image kind 4, sensor
 * parameters and its own calibration context.
 */
#include "COSAPI/FingerprintAPI/FPAPI_SerialBIOSFPModule.h"

#include "COSAPI/FingerprintAPI/ImageModuleLink_Serial.h"

namespace {

FPAPI_ImageModule::Profile profile()
{
	FPAPI_ImageModule::Profile p;
	p.imageKind4 = false;
	p.sensorParams = false;
	p.ownCalibrateContext = false;
	return p;
}

} /* namespace */

FPAPI_SerialBIOSFPModule::FPAPI_SerialBIOSFPModule(BaseAPIEx_SerialFPModule *transport)
	: FPAPI_ImageModule(std::unique_ptr<ImageModuleLink>(new ImageModuleLink_Serial(transport)), profile())
{
}

FPAPI_SerialBIOSFPModule::~FPAPI_SerialBIOSFPModule() = default;

