/*
 * Builds the vendor-class USB sensor-only module on an ImageModuleLink_WBF. Its profile turns off
 * image kind 4 and sensor parameters but keeps its own calibration context.
 */
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOSFPModule.h"

#include "COSAPI/FingerprintAPI/ImageModuleLink_WBF.h"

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

FPAPI_WBFMOSFPModule::FPAPI_WBFMOSFPModule(BaseAPIEx_WBFKey *transport)
	: FPAPI_ImageModule(std::unique_ptr<ImageModuleLink>(new ImageModuleLink_WBF(transport)), profile())
{
}

FPAPI_WBFMOSFPModule::~FPAPI_WBFMOSFPModule() = default;

