/*
 * Builds the 160-family vendor-class USB match-on-host module. It is an image module that talks
 * through an ImageModuleLink_WBF on the given transport. Its profile turns on image kind 4, sensor
 * parameters and its own calibration context.
 */
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOH160FPModule.h"

#include "COSAPI/FingerprintAPI/ImageModuleLink_WBF.h"

namespace {

FPAPI_ImageModule::Profile profile()
{
	FPAPI_ImageModule::Profile p;
	p.imageKind4 = true;
	p.sensorParams = true;
	p.ownCalibrateContext = true;
	return p;
}

} /* namespace */

FPAPI_WBFMOH160FPModule::FPAPI_WBFMOH160FPModule(BaseAPIEx_WBFKey *transport)
	: FPAPI_ImageModule(std::unique_ptr<ImageModuleLink>(new ImageModuleLink_WBF(transport)), profile())
{
}

FPAPI_WBFMOH160FPModule::~FPAPI_WBFMOH160FPModule() = default;

COSRet FPAPI_WBFMOH160FPModule::captureFrame(void *handle, void *context, unsigned char value,
		unsigned char *buffer, size_t *length)
{
	// Hands every argument unchanged to the inherited frame().
	return frame(handle, context, value, buffer, length);
}
